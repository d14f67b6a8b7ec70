#include "highlighter/MarkdownHighlighter.h"

#include "highlighter/MarkdownElementParser.h"
#include "highlighter/MarkdownParseWorker.h"
#include "highlighter/mdh_parser.h"
#include "highlighter/mdh_styleparser.h"

#include "LXLogger.h"
#include "platform/FreeMemory.h"
#include "platform/text/ParagraphLayout.h"
#include "platform/text/TextView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>

namespace penwick {

namespace {
// Texts from this length (in UTF-16 units) on give back the memory their parse freed.
constexpr qsizetype kReleaseMemoryAfterLength = 512 * 1024;
constexpr int kRestBeforeParsingLength = 8 * 1024 * 1024;
// How long the parses of a long text rest before that memory goes back.
constexpr int kReleaseMemoryAfterRestMs = 2000;
} // namespace

// What a worker needs to reach its highlighter: cleared under the lock when the
// highlighter goes, so that a finishing parse never posts to a dead object.
struct MarkdownHighlighter::Channel {
    std::mutex mutex;
    MarkdownHighlighter* receiver = nullptr;
    // The finished parse waiting for the main thread (one worker at a time).
    bool delivered = false;
    quint64 generation = 0;
    std::optional<MarkdownElementLists> result;
    SpanLengths longest {};
    // The generation whose parse is wanted: a running parse of another one stops early.
    std::atomic<quint64> wanted { 0 };
};

namespace {

// Whether the parse this worker thread runs is still wanted; set around each parse.
thread_local const std::function<bool()>* t_parseCancelled = nullptr;

std::function<bool()> parseCancellation() { return t_parseCancelled ? *t_parseCancelled : std::function<bool()>(); }

bool isLinkType(int type) { return type == LINK || type == AUTO_LINK_URL || type == AUTO_LINK_EMAIL; }

QString linkValue(int type, const QString& address)
{
    if (type == AUTO_LINK_EMAIL && !address.startsWith(QLatin1String("mailto:")))
        return QStringLiteral("mailto:") + address;
    return address;
}

// The text as the parser must see it: no leading byte-order mark, no CR or Unicode
// line/paragraph separators, no NUL and no lone surrogates. Every replacement keeps
// one UTF-16 unit for one, so positions only move by the dropped mark.
QString parserText(QString text, bool* droppedByteOrderMark)
{
    *droppedByteOrderMark = text.startsWith(QChar(0xFEFF));
    if (*droppedByteOrderMark)
        text.remove(0, 1);
    const qsizetype n = text.size();
    QChar* d = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = d[i].unicode();
        if (u == u'\r' || u == 0x2028 || u == 0x2029)
            d[i] = QChar(u'\n');
        else if (u == 0)
            d[i] = QChar(0xFFFD);
        else if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(d[i + 1].unicode()))
                ++i;
            else
                d[i] = QChar(0xFFFD);
        } else if (QChar::isLowSurrogate(u))
            d[i] = QChar(0xFFFD);
    }
    return text;
}

// Whether parserText() would change anything in `text`; `pairs` gets, in ascending order, the
// code-point index of each surrogate pair in it (all of one pass over the text).
bool needsParserChanges(QStringView text, std::vector<qint64>& pairs)
{
    bool changes = text.startsWith(QChar(0xFEFF));
    const qsizetype n = text.size();
    const char16_t* d = text.utf16();
    // Blocks without any of those characters, nearly all of a text, are passed over with a test
    // the compiler does many units at a time; the others are looked at unit by unit.
    constexpr qsizetype kBlock = 64;
    qsizetype i = 0;
    while (i < n) {
        if (n - i >= kBlock) {
            unsigned special = 0;
            for (qsizetype k = 0; k < kBlock; ++k) {
                const char16_t u = d[i + k];
                special |= unsigned((u & 0xF800) == 0xD800) | unsigned(u == u'\r') | unsigned((u & 0xFFFE) == 0x2028) | unsigned(u == 0);
            }
            if (!special) {
                i += kBlock;
                continue;
            }
        }
        for (const qsizetype end = std::min(n, i + kBlock); i < end; ++i) {
            const char16_t u = d[i];
            if (QChar::isSurrogate(u)) {
                if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(d[i + 1])) {
                    pairs.push_back(qint64(i) - qint64(pairs.size()));
                    ++i;
                } else {
                    changes = true;
                }
            } else if (u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0) {
                changes = true;
            }
        }
    }
    return changes;
}

// The parser's input in UTF-8, and the code-point indices in it of the characters that take two
// UTF-16 units (which convert its positions back). The UTF-16 text is copied only when
// something in it must change, and let go of before the parse: for a text of 30 MB, a second
// UTF-16 copy (60 MB) and the conversion's spare room (up to three bytes a unit) stayed through
// the whole parse.
QByteArray parserUtf8(QString text, bool* droppedByteOrderMark, std::vector<qint64>& pairs)
{
    *droppedByteOrderMark = false;
    if (needsParserChanges(text, pairs)) {
        text = parserText(std::move(text), droppedByteOrderMark);
        if (*droppedByteOrderMark) {
            for (qint64& at : pairs)
                --at;
        }
    }
    QByteArray utf8 = text.toUtf8();
    text = QString();
    utf8.squeeze();
    return utf8;
}

void forwardStyleError(const char* message, int line, void* context)
{
    auto* highlighter = static_cast<MarkdownHighlighter*>(context);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(message));
    if (decoder.hasError()) {
        penwick::log().error(QStringLiteral("Cannot interpret error message as UTF-8: '%1'").arg(QString::fromUtf8(message)));
        highlighter->handleStyleParsingError(std::nullopt, line);
        return;
    }
    highlighter->handleStyleParsingError(text, line);
}

quint64 traitsOfFont(const QFont& font)
{
    quint64 traits = 0;
    if (font.italic())
        traits |= MarkdownHighlightingStyle::ItalicFontMask;
    if (font.bold())
        traits |= MarkdownHighlightingStyle::BoldFontMask;
    if (font.stretch() > QFont::Unstretched)
        traits |= MarkdownHighlightingStyle::ExpandedFontMask;
    else if (font.stretch() > 0 && font.stretch() < QFont::Unstretched)
        traits |= MarkdownHighlightingStyle::CondensedFontMask;
    return traits;
}

} // namespace

MarkdownHighlighter::MarkdownHighlighter(QObject* parent)
    : QObject(parent)
    , m_channel(std::make_shared<Channel>())
{
    m_channel->receiver = this;
    m_updateTimer.setSingleShot(true);
    connect(&m_updateTimer, &QTimer::timeout, this, &MarkdownHighlighter::textViewUpdateTimerFire);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(kReleaseMemoryAfterRestMs);
    connect(&m_releaseTimer, &QTimer::timeout, this, &MarkdownHighlighter::releaseParseMemory);
}

MarkdownHighlighter::MarkdownHighlighter(QPlainTextEdit* textView, QObject* parent)
    : MarkdownHighlighter(parent)
{
    setTargetTextView(textView);
}

MarkdownHighlighter::MarkdownHighlighter(QPlainTextEdit* textView, double waitInterval, QObject* parent)
    : MarkdownHighlighter(textView, parent)
{
    setWaitInterval(waitInterval);
}

MarkdownHighlighter::MarkdownHighlighter(QPlainTextEdit* textView, double waitInterval,
    const std::optional<QList<MarkdownHighlightingStyle>>& styles, QObject* parent)
    : MarkdownHighlighter(textView, waitInterval, parent)
{
    setStyles(styles);
}

MarkdownHighlighter::~MarkdownHighlighter()
{
    m_updateTimer.stop();
    // A running parse finishes on its own and drops its result; then the worker ends.
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->receiver = nullptr;
    }
    staleRunningParse();
    finishWorker();
}

void MarkdownHighlighter::staleRunningParse()
{
    ++m_generation;
    m_channel->wanted.store(m_generation, std::memory_order_relaxed);
}

bool MarkdownHighlighter::parseCancelled() { return t_parseCancelled && (*t_parseCancelled)(); }

void MarkdownHighlighter::finishWorker()
{
    m_releaseTimer.stop();
    if (m_worker) {
        if (std::exchange(m_releasePending, false))
            m_worker->post(&platform::releaseFreeMemory);
        m_worker->finish();
    }
    m_worker = nullptr;
}

void MarkdownHighlighter::releaseParseMemory()
{
    // A parse under way or about to start restarts the wait when it is done.
    if (!m_releasePending || !m_worker || m_workerRunning || m_updateTimer.isActive())
        return;
    // Each key in a long paragraph lays all of it out again, in the memory its last layout
    // freed (hundreds of megabytes for a line of 20 MB): handed back, those pages would cost
    // the next key as much again as the layout itself. They go back once no such paragraph
    // is left, at the rest after the parse that follows its end.
    if (hasLongParagraph(snapshotText())) {
        emit parsesRested(false);
        return;
    }
    m_releasePending = false;
    m_worker->post(&platform::releaseFreeMemory);
    emit parsesRested(true);
}

bool MarkdownHighlighter::hasLongParagraph(QStringView text)
{
    // A paragraph that long leaves a window of that many characters without a line end.
    // Each window is searched from its end back, where the last line end before it is near
    // in ordinary text: a few characters are read for each window, not all of the text.
    constexpr qsizetype kLong = platform::ParagraphLayout::kLongParagraph;
    const char16_t* d = text.utf16();
    qsizetype start = 0; // the start of a paragraph
    while (text.size() - start >= kLong) {
        qsizetype i = start + kLong - 1;
        while (i >= start && d[i] != u'\n' && d[i] != QChar::ParagraphSeparator)
            --i;
        if (i < start)
            return true;
        start = i + 1;
    }
    return false;
}

int MarkdownHighlighter::runningWorkerCount() { return MarkdownParseWorker::busyCount(); }

void MarkdownHighlighter::setParseFunction(ParseFunction parse) { m_parseFunction = std::move(parse); }

std::optional<MarkdownElementLists> MarkdownHighlighter::parse(const QByteArray& utf8Text, int extensions)
{
    return MarkdownElementParser::parseWhole(utf8Text, extensions, parseCancellation());
}

namespace {

// `pairs` holds, in ascending order, the code-point index of each code point that takes two
// UTF-16 units: a position moves on by one for each of them before it (positions past the last
// code point too). A list of those few, rather than the offset of every code point, which for a
// text of megabytes was a table of tens of megabytes built at each parse.
void mapCodePointsToUnits(MarkdownElementLists& lists, const std::vector<qint64>& pairs)
{
    if (pairs.empty())
        return;
    const auto convert = [&](qint64 p) -> qint32 {
        if (p <= pairs.front())
            return qint32(p);
        return qint32(p + (std::lower_bound(pairs.begin(), pairs.end(), p) - pairs.begin()));
    };
    for (auto& list : lists) {
        for (MarkdownElementSpan& e : list) {
            e.pos = convert(e.pos);
            e.end = convert(e.end);
        }
    }
}

} // namespace

void MarkdownHighlighter::convertOffsets(MarkdownElementLists& lists, const QString& text)
{
    std::vector<qint64> pairs;
    needsParserChanges(text, pairs);
    mapCodePointsToUnits(lists, pairs);
}

void MarkdownHighlighter::convertOffsets(MarkdownElementLists& lists, const QByteArray& utf8Text)
{
    const auto* d = reinterpret_cast<const uchar*>(utf8Text.constData());
    const qsizetype n = utf8Text.size();
    // Only a four-byte sequence is a code point that takes two UTF-16 units; most texts have
    // none, and the code points are counted only up to each of those there are.
    std::vector<qint64> pairs;
    qint64 codePoint = 0;
    qsizetype counted = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] < 0xF0)
            continue;
        for (; counted < i; ++counted)
            codePoint += (d[counted] & 0xC0) != 0x80;
        pairs.push_back(codePoint);
    }
    mapCodePointsToUnits(lists, pairs);
}

// --- Styles ---

const QList<MarkdownHighlightingStyle>& MarkdownHighlighter::getDefaultStyles()
{
    static const QList<MarkdownHighlightingStyle> styles = [] {
        const auto hsb = [](float h, float s, float b) { return QColor::fromHsvF(h, s, b, 1.0f); };
        const auto make = [](int type, const QColor& fg, const std::optional<QColor>& bg, quint64 traits,
                              const QList<int>& remove = {}) {
            QTextCharFormat format;
            format.setForeground(fg);
            if (bg)
                format.setBackground(*bg);
            return MarkdownHighlightingStyle(type, format, remove, traits);
        };
        using S = MarkdownHighlightingStyle;
        QList<MarkdownHighlightingStyle> list;
        for (int type : { H1, H2, H3, H4, H5, H6 })
            list.append(make(type, hsb(0.67f, 1.0f, 0.4f), hsb(0.67f, 0.2f, 1.0f), S::BoldFontMask));
        list.append(make(HRULE, hsb(0.0f, 0.0f, 0.2f), hsb(0.0f, 0.0f, 0.9f), 0));
        list.append(make(LIST_BULLET, hsb(0.87f, 1.0f, 0.4f), std::nullopt, 0));
        list.append(make(LIST_ENUMERATOR, hsb(0.87f, 1.0f, 0.4f), std::nullopt, 0));
        for (int type : { LINK, AUTO_LINK_URL, AUTO_LINK_EMAIL })
            list.append(make(type, hsb(0.5f, 1.0f, 0.4f), hsb(0.5f, 0.2f, 1.0f), 0));
        list.append(make(IMAGE, hsb(0.87f, 1.0f, 0.4f), hsb(0.87f, 0.2f, 1.0f), 0));
        list.append(make(REFERENCE, hsb(0.0f, 0.2f, 0.5f), std::nullopt, 0));
        list.append(make(CODE, hsb(0.34f, 1.0f, 0.4f), hsb(0.34f, 0.2f, 1.0f), 0));
        list.append(make(EMPH, hsb(0.15f, 1.0f, 0.4f), std::nullopt, S::ItalicFontMask));
        list.append(make(STRONG, hsb(0.87f, 1.0f, 0.4f), std::nullopt, S::BoldFontMask));
        list.append(make(HTML_ENTITY, hsb(0.0f, 0.0f, 0.5f), std::nullopt, 0));
        list.append(make(COMMENT, hsb(0.0f, 0.0f, 0.5f), std::nullopt, 0));
        list.append(make(VERBATIM, hsb(0.34f, 1.0f, 0.4f), hsb(0.34f, 0.2f, 1.0f), 0));
        list.append(make(BLOCKQUOTE, hsb(0.87f, 1.0f, 0.4f), std::nullopt, S::UnboldFontMask,
            { QTextFormat::BackgroundBrush }));
        return list;
    }();
    return styles;
}

const QTextCharFormat& MarkdownHighlighter::getDefaultSelectedTextAttributes()
{
    static const QTextCharFormat attributes = [] {
        const QPalette palette = QApplication::palette("QPlainTextEdit");
        QTextCharFormat format;
        format.setBackground(palette.color(QPalette::Active, QPalette::Highlight));
        format.setForeground(palette.color(QPalette::Active, QPalette::HighlightedText));
        return format;
    }();
    return attributes;
}

void MarkdownHighlighter::setStyles(const std::optional<QList<MarkdownHighlightingStyle>>& styles)
{
    m_styles = styles ? *styles : getDefaultStyles();
    if (m_textView)
        applyStyleDependenciesToTargetTextView();
    else
        m_styleDependenciesPending = true;
}

void MarkdownHighlighter::applyStyleDependenciesToTargetTextView()
{
    if (!m_textView)
        return;
    for (const MarkdownHighlightingStyle& style : styles()) {
        if (style.elementType() == LINK) {
            m_linkTextAttributes = style.attributesToAdd();
            break;
        }
    }
    m_styleDependenciesPending = false;
}

void MarkdownHighlighter::handleStyleParsingError(const std::optional<QString>& message, int lineNumber)
{
    m_styleParsingErrors.append(QStringLiteral("(Line %1): %2")
                                    .arg(QString::number(lineNumber),
                                        message ? *message : QStringLiteral("<broken error message>")));
}

QFont MarkdownHighlighter::baseFont() const
{
    if (m_defaultTypingAttributes.hasProperty(QTextFormat::FontFamilies)
        || m_defaultTypingAttributes.hasProperty(QTextFormat::FontPointSize))
        return m_defaultTypingAttributes.font();
    return m_textView ? m_textView->font() : QFont();
}

void MarkdownHighlighter::applyStylesFromStylesheet(const QString& styleSheet, const StyleErrorHandler& errors)
{
    if (styleSheet.isNull())
        return;
    const QByteArray utf8 = styleSheet.toUtf8();
    mdh_style_sheet* sheet = nullptr;
    if (errors) {
        m_styleParsingErrors.clear();
        sheet = mdh_read_style_sheet(utf8.constData(), forwardStyleError, this);
        if (!m_styleParsingErrors.isEmpty())
            errors(m_styleParsingErrors);
    } else {
        sheet = mdh_read_style_sheet(utf8.constData(), nullptr, nullptr);
    }

    const QFont font = baseFont();
    QList<MarkdownHighlightingStyle> styles;
    for (const mdh_style_attribute* rule : sheet->element_styles) {
        if (rule)
            styles.append(MarkdownHighlightingStyle(rule, font));
    }
    setStyles(styles);

    if (m_textView) {
        clearHighlighting();
        QPalette palette = m_textView->palette();
        m_insertionPointColor = QColor();
        for (const mdh_style_attribute* a = sheet->editor_styles; a; a = a->next) {
            const auto color = [&] { return MarkdownHighlightingStyle::colorFromARGBColor(*a->value.color); };
            if (a->kind == mdh_attr_background_color)
                palette.setColor(QPalette::Base, color());
            else if (a->kind == mdh_attr_foreground_color)
                palette.setColor(QPalette::Text, color());
            else if (a->kind == mdh_attr_caret_color)
                m_insertionPointColor = color();
        }
        QTextCharFormat selection = getDefaultSelectedTextAttributes();
        for (const mdh_style_attribute* a = sheet->editor_selection_styles; a; a = a->next) {
            if (a->kind == mdh_attr_background_color)
                selection.setBackground(MarkdownHighlightingStyle::colorFromARGBColor(*a->value.color));
            else if (a->kind == mdh_attr_foreground_color)
                selection.setForeground(MarkdownHighlightingStyle::colorFromARGBColor(*a->value.color));
            else if (a->kind == mdh_attr_font_style && a->value.font_styles->underlined)
                selection.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        }
        m_selectedTextAttributes = selection;
        palette.setColor(QPalette::Highlight, selection.background().color());
        palette.setColor(QPalette::HighlightedText, selection.foreground().color());
        m_textView->setPalette(palette);
        if (auto* view = qobject_cast<platform::TextView*>(m_textView.data()))
            view->setInsertionPointColor(m_insertionPointColor);
        if (sheet->editor_current_line_styles)
            m_currentLineStyle = MarkdownHighlightingStyle(sheet->editor_current_line_styles, font);
        else
            m_currentLineStyle.reset();
        readClearTextStylesFromTextView();
    }
    mdh_release_style_sheet(sheet);
    highlightNow();
}

// --- The text view ---

void MarkdownHighlighter::setTargetTextView(QPlainTextEdit* textView)
{
    if (textView == m_textView)
        return;
    disconnect(m_documentObservation);
    m_textView = textView;
    m_parser.reset();
    m_styledPartStart = m_styledPartEnd = -1;
    if (!textView)
        return;
    m_documentObservation
        = connect(textView->document(), &QTextDocument::contentsChange, this, &MarkdownHighlighter::onContentsChange);
    readClearTextStylesFromTextView();
}

void MarkdownHighlighter::readClearTextStylesFromTextView()
{
    if (!m_textView)
        return;
    const QFont font = m_textView->font();
    m_clearFontTraitMask = getClearFontTraitMask(traitsOfFont(font));
    const QPalette palette = m_textView->palette();
    m_defaultTextColor = palette.color(QPalette::Text);
    QTextCharFormat typing;
    typing.setBackground(palette.color(QPalette::Base));
    typing.setForeground(m_defaultTextColor);
    typing.setFont(font);
    m_defaultTypingAttributes = typing;
}

quint64 MarkdownHighlighter::getClearFontTraitMask(quint64 traits)
{
    using S = MarkdownHighlightingStyle;
    static const std::pair<quint64, quint64> opposites[] = {
        { S::ItalicFontMask, S::UnitalicFontMask }, { S::UnitalicFontMask, S::ItalicFontMask },
        { S::BoldFontMask, S::UnboldFontMask }, { S::UnboldFontMask, S::BoldFontMask },
        { S::ExpandedFontMask, S::CondensedFontMask }, { S::CondensedFontMask, S::ExpandedFontMask },
    };
    quint64 mask = 0;
    for (const auto& [trait, opposite] : opposites) {
        if (!(traits & trait))
            mask |= opposite;
    }
    return mask;
}

QTextCharFormat MarkdownHighlighter::clearFormat() const
{
    // Layout formats lie over the view's own font, so clearing needs no traits: only the colour.
    QTextCharFormat format;
    if (m_defaultTextColor.isValid())
        format.setForeground(m_defaultTextColor);
    return format;
}

bool MarkdownHighlighter::setBlockFormats(const QTextBlock& block, const QList<QTextLayout::FormatRange>& formats)
{
    return setLayoutFormats(m_textView->document(), block, formats);
}

bool MarkdownHighlighter::setLayoutFormats(
    QTextDocument* document, const QTextBlock& block, const QList<QTextLayout::FormatRange>& formats)
{
    // Asking a block for its layout makes one; a block that never had formats is left without.
    if (formats.isEmpty() && !hasLayoutFormats(block))
        return false;
    QTextLayout* layout = block.layout();
    if (!layout || layout->formats() == formats)
        return false;
    layout->setFormats(formats);
    // A block made by splitting a marked one starts unmarked and without a layout.
    QTextBlock marked = block;
    marked.setUserState(formats.isEmpty() ? -1 : kFormattedBlock);
    document->markContentsDirty(block.position(), block.length());
    return true;
}

bool MarkdownHighlighter::hasLayoutFormats(const QTextBlock& block) { return block.userState() == kFormattedBlock; }

void MarkdownHighlighter::clearHighlightingForRange(int start, int length)
{
    if (!m_textView)
        return;
    QTextDocument* doc = m_textView->document();
    const int textLength = doc->characterCount() - 1;
    const int from = std::clamp(start, 0, textLength);
    const int to = std::clamp(start + std::max(length, 0), from, textLength);
    const QTextCharFormat clear = clearFormat();
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        const int bs = block.position();
        const int cs = std::max(from, bs) - bs;
        const int ce = std::min(to, bs + block.length() - 1) - bs;
        // A block without formats already shows the unstyled look of the view. Most blocks of a
        // long text have never been shown and have no layout: none is made for them here.
        if (ce <= cs || !hasLayoutFormats(block) || block.layout()->formats().isEmpty())
            continue;
        QList<QTextLayout::FormatRange> kept;
        for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
            if (r.start < cs)
                kept.append({ r.start, std::min(r.start + r.length, cs) - r.start, r.format });
            if (r.start + r.length > ce)
                kept.append({ std::max(r.start, ce), r.start + r.length - std::max(r.start, ce), r.format });
        }
        if (!clear.properties().isEmpty())
            kept.append({ cs, ce - cs, clear });
        std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        setBlockFormats(block, kept);
    }
}

void MarkdownHighlighter::clearHighlighting()
{
    if (m_textView)
        clearHighlightingForRange(0, m_textView->document()->characterCount() - 1);
}

void MarkdownHighlighter::applyHighlighting(const MarkdownElementLists& elements, int start, int length)
{
    if (!m_textView || m_inStyling)
        return;
    QTextDocument* doc = m_textView->document();
    const int textLength = doc->characterCount() - 1;
    const int rangeStart = std::clamp(start, 0, textLength);
    const int rangeEnd = std::clamp(start + std::max(length, 0), rangeStart, textLength);
    // Whole blocks are restyled, since a block's layout formats are set all at once; blocks
    // outside the range keep theirs until they come into view and are restyled in turn.
    const QTextBlock firstBlock = doc->findBlock(rangeStart);
    const QTextBlock lastBlock = doc->findBlock(std::max(rangeStart, rangeEnd - 1));
    int lo = firstBlock.position();
    int hi = lastBlock.position() + lastBlock.length() - 1;
    if (firstBlock.length() > platform::ParagraphLayout::kLongParagraph)
        lo = std::max(lo, styledPartOf(firstBlock, rangeStart, rangeEnd).first);
    if (lastBlock.length() > platform::ParagraphLayout::kLongParagraph)
        hi = std::min(hi, styledPartOf(lastBlock, rangeStart, rangeEnd).second);
    hi = std::max(lo, hi);

    m_inStyling = true;
    std::map<int, QTextCharFormat> segments;
    segments[lo] = clearFormat();
    segments[hi] = QTextCharFormat();
    const auto split = [&](int p) {
        auto it = std::prev(segments.upper_bound(p));
        if (it->first != p)
            segments.emplace_hint(std::next(it), p, it->second);
    };

    for (const MarkdownHighlightingStyle& style : styles()) {
        const int type = style.elementType();
        if (type < 0 || type >= int(elements.size()))
            continue;
        const bool links = m_makeLinksClickable && isLinkType(type);
        // In the cached lists, the spans that end before the range are passed over unseen.
        const auto& list = elements[type];
        auto first = list.begin();
        if (m_cachedElements && &elements == &*m_cachedElements)
            first += firstSpanReaching(type, lo) - (*m_cachedElements)[std::size_t(type)].begin();
        for (auto span = first; span != list.end(); ++span) {
            const MarkdownElementSpan& e = *span;
            ++m_visitedSpans;
            if (e.end <= e.pos || e.end <= lo)
                continue;
            if (e.pos >= hi)
                break;
            const int a = static_cast<int>(std::max<qint64>(e.pos, lo));
            const int b = static_cast<int>(std::min<qint64>(e.end, hi));
            if (b <= a)
                continue;
            split(a);
            split(b);
            const QString link = links && e.address >= 0 ? linkValue(type, elements.address(e)) : QString();
            for (auto it = segments.find(a); it != segments.end() && it->first < b; ++it) {
                if (!link.isEmpty()) {
                    it->second.setAnchor(true);
                    it->second.setAnchorHref(link);
                }
                style.applyTo(it->second);
            }
        }
    }

    bool changed = false;
    auto it = segments.begin();
    for (QTextBlock block = firstBlock; block.isValid() && block.position() <= hi; block = block.next()) {
        const int bs = block.position();
        const int be = bs + block.length() - 1;
        QList<QTextLayout::FormatRange> ranges;
        while (std::next(it) != segments.end() && std::next(it)->first <= bs)
            ++it;
        for (auto s = it; s != segments.end() && s->first < be; ++s) {
            const auto next = std::next(s);
            if (next == segments.end())
                break;
            const int from = std::max(s->first, bs);
            const int to = std::min(next->first, be);
            if (to <= from || s->second.properties().isEmpty())
                continue;
            QTextCharFormat format = s->second;
            if (format.isAnchor())
                format.merge(m_linkTextAttributes);
            ranges.append({ from - bs, to - from, format });
        }
        if (be - bs >= platform::ParagraphLayout::kLongParagraph)
            ranges.prepend(platform::ParagraphLayout::unshapedRange(be - bs));
        changed |= setBlockFormats(block, ranges);
        if (block == lastBlock)
            break;
    }
    m_inStyling = false;
    if (changed)
        emit highlightingApplied();
}

std::pair<int, int> MarkdownHighlighter::styledPartOf(const QTextBlock& block, int start, int end)
{
    // The given range (what shows, or an edit) and some way around it: styling all of a
    // paragraph of megabytes would cost each keystroke a walk of all its spans and a layout of
    // all their formats. The rest is styled when it comes into view. No hit test here: during
    // an edit the paragraph's lines are stale, and asking them would shape it again.
    constexpr int kAround = 16 * 1024;
    const int blockStart = block.position();
    const int blockEnd = blockStart + block.length() - 1;
    const int asked = std::clamp(start, blockStart, blockEnd);
    const int askedEnd = std::clamp(end, asked, blockEnd);
    const bool insideLast = m_styledPartStart >= blockStart && m_styledPartEnd <= blockEnd
        && m_styledPartStart <= asked && askedEnd <= m_styledPartEnd;
    if (!insideLast) {
        m_styledPartStart = std::clamp(asked - kAround, blockStart, blockEnd);
        m_styledPartEnd = std::clamp(askedEnd + kAround, blockStart, blockEnd);
    }
    return { m_styledPartStart, m_styledPartEnd };
}

std::optional<platform::TextRange> MarkdownHighlighter::shownText() const
{
    if (!m_textView || m_textView->viewport()->rect().isEmpty())
        return std::nullopt;
    // The view's own, without hit tests: they walk a long paragraph's lines one by one.
    if (auto* view = qobject_cast<platform::TextView*>(m_textView.data()))
        return view->shownRange();
    const QRect rect = m_textView->viewport()->rect();
    const int top = m_textView->cursorForPosition(rect.topLeft()).position();
    const int bottom = m_textView->cursorForPosition(rect.bottomRight()).position();
    return platform::TextRange(std::min(top, bottom), std::abs(bottom - top));
}

std::pair<int, int> MarkdownHighlighter::visibleRange() const
{
    return blocksOf(shownText());
}

std::pair<int, int> MarkdownHighlighter::blocksOf(const std::optional<platform::TextRange>& shown) const
{
    if (!shown)
        return { 0, 0 };
    const QTextDocument* document = m_textView->document();
    const QTextBlock top = document->findBlock(int(shown->location));
    QTextBlock bottom = document->findBlock(int(shown->end()));
    if (!bottom.isValid())
        bottom = document->lastBlock();
    const int start = top.position();
    const int end = bottom.position() + bottom.length() - 1;
    return { start, std::max(0, end - start) };
}

void MarkdownHighlighter::applyVisibleRangeHighlighting()
{
    if (!m_textView || !m_cachedElements || !m_isActive)
        return;
    const std::optional<platform::TextRange> shown = shownText();
    auto [start, length] = blocksOf(shown);
    // Within a long paragraph, what shows of it, not all of it.
    if (length > platform::ParagraphLayout::kLongParagraph && shown) {
        start = int(shown->location);
        length = int(shown->length);
    }
    try {
        applyHighlighting(*m_cachedElements, start, length);
    } catch (const std::exception& e) {
        m_inStyling = false;
        penwick::log().error(QStringLiteral("Exception in -applyHighlighting:withRange: %1").arg(QString::fromUtf8(e.what())));
    }
    // Layout formats never reach the view's typing format, so there is nothing to restore
    // when `resetTypingAttributes` is on.
}

void MarkdownHighlighter::cacheElementList(std::optional<MarkdownElementLists> elements)
{
    const SpanLengths longest = elements ? longestSpans(*elements) : SpanLengths {};
    cacheElementList(std::move(elements), longest);
}

void MarkdownHighlighter::cacheElementList(std::optional<MarkdownElementLists> elements, const SpanLengths& longest)
{
    std::optional<MarkdownElementLists> former = std::exchange(m_cachedElements, std::move(elements));
    m_longestSpan = longest;
    // The lists of a long line hold a span and often an address for each of its hundreds of
    // thousands of elements: the worker lets go of them, not the window's thread at each parse.
    if (former && m_worker) {
        m_worker->post([former = std::make_shared<MarkdownElementLists>(std::move(*former))]() mutable { former.reset(); });
    }
}

MarkdownHighlighter::SpanLengths MarkdownHighlighter::longestSpans(const MarkdownElementLists& lists)
{
    SpanLengths longest {};
    for (std::size_t type = 0; type < lists.size(); ++type) {
        for (const MarkdownElementSpan& e : lists[type])
            longest[type] = std::max(longest[type], e.end - e.pos);
    }
    return longest;
}

MarkdownElementLists::List::iterator MarkdownHighlighter::firstSpanReaching(int type, int position)
{
    // The lists are sorted by start: a span that starts further back than the longest one
    // is long ends before the position.
    MarkdownElementLists::List& list = (*m_cachedElements)[std::size_t(type)];
    const qint64 from = qint64(position) - m_longestSpan[std::size_t(type)];
    return std::lower_bound(list.begin(), list.end(), from, [](const MarkdownElementSpan& e, qint64 p) { return e.pos < p; });
}

// --- Parsing ---

std::function<QString()> MarkdownHighlighter::snapshotLater() const
{
    if (auto* view = qobject_cast<platform::TextView*>(m_textView.data()))
        return view->stringLater();
    return [text = m_textView->document()->toRawText()] { return text; };
}

QString MarkdownHighlighter::snapshotText() const
{
    // The editor's text view keeps its text as a string already: no copy of the document needed.
    if (auto* view = qobject_cast<platform::TextView*>(m_textView.data()))
        return view->string();
    return m_textView->document()->toRawText();
}

void MarkdownHighlighter::requestParsing()
{
    if (!m_textView)
        return;
    if (m_workerRunning) {
        m_workerResultsInvalid = true;
        staleRunningParse();
        return;
    }
    staleRunningParse();
    const quint64 generation = m_generation;
    ++m_startedParses;
    m_parseClock.start();
    m_workerRunning = true;
    m_workerResultsInvalid = false;
    // Made on the worker, never the view's own text: a keystroke while the worker held that
    // would copy all of it on the main thread.
    std::function<QString()> snapshot = snapshotLater();
    m_releasePending |= m_textView->document()->characterCount() - 1 >= kReleaseMemoryAfterLength;
    if (!m_parser)
        m_parser = std::make_shared<MarkdownElementParser>();
    const ParseFunction parseFunction = m_parseFunction ? m_parseFunction
        : [parser = m_parser](const QByteArray& utf8, int extensions) {
              return parser->parse(utf8, extensions, parseCancellation());
          };
    const int extensions = m_extensions;
    const std::shared_ptr<Channel> channel = m_channel;

    if (!m_worker) {
        m_worker = new MarkdownParseWorker;
        m_worker->start();
    }
    m_worker->post([snapshot, parseFunction, extensions, channel, generation]() mutable {
        bool droppedMark = false;
        std::vector<qint64> pairs;
        // The worker lets go of the text as soon as it has its UTF-8 form.
        const QByteArray utf8 = parserUtf8(std::exchange(snapshot, nullptr)(), &droppedMark, pairs);
        // A parse whose text an edit has made stale stops: its result would be dropped.
        const std::function<bool()> cancelled = [&channel, generation] {
            return channel->wanted.load(std::memory_order_relaxed) != generation;
        };
        std::optional<MarkdownElementLists> lists;
        if (!cancelled()) {
            t_parseCancelled = &cancelled;
            lists = parseFunction(utf8, extensions);
            t_parseCancelled = nullptr;
        }
        if (cancelled())
            lists.reset();
        if (lists) {
            mapCodePointsToUnits(*lists, pairs);
            if (droppedMark) {
                for (auto& list : *lists) {
                    for (MarkdownElementSpan& e : list) {
                        ++e.pos;
                        ++e.end;
                    }
                }
            }
        }
        const SpanLengths longest = lists ? longestSpans(*lists) : SpanLengths {};
        // Hand the result over without waiting for the main thread.
        std::lock_guard lock(channel->mutex);
        if (MarkdownHighlighter* receiver = channel->receiver) {
            channel->delivered = true;
            channel->generation = generation;
            channel->result = std::move(lists);
            channel->longest = longest;
            QMetaObject::invokeMethod(receiver, &MarkdownHighlighter::takeParseResult, Qt::QueuedConnection);
        }
    });
}

void MarkdownHighlighter::takeParseResult()
{
    quint64 generation = 0;
    std::optional<MarkdownElementLists> result;
    SpanLengths longest {};
    {
        std::lock_guard lock(m_channel->mutex);
        if (!m_channel->delivered)
            return;
        m_channel->delivered = false;
        generation = m_channel->generation;
        result = std::move(m_channel->result);
        m_channel->result.reset();
        longest = m_channel->longest;
    }
    parserDidParse(generation, std::move(result), longest);
}

void MarkdownHighlighter::parserDidParse(quint64 generation, std::optional<MarkdownElementLists> elements, const SpanLengths& longest)
{
    m_workerRunning = false;
    const bool another = std::exchange(m_workerResultsInvalid, false);
    if (generation == m_generation && elements) {
        m_lastParseMs = m_parseClock.elapsed();
        m_outpaced = false;
        cacheElementList(std::move(elements), longest);
        emit parseAccepted();
        applyVisibleRangeHighlighting();
    }
    if (another)
        requestParsing();
    // The parse of a long text freed tens of bytes for each of its characters, most of it
    // below the result that stays: the process would keep it all. It goes back once the
    // parses rest (the trim hands back every heap's free memory, the main thread's too),
    // not after each: between keystrokes the main thread reuses that memory for the layout
    // of a long paragraph, and pages handed back cost the next layout fresh ones.
    if (m_releasePending && !m_workerRunning)
        m_releaseTimer.start();
}

void MarkdownHighlighter::onContentsChange(int position, int removed, int added)
{
    if (m_workerRunning) {
        // The running parse reads text that no longer stands. With automatic parsing the
        // debounce timer asks for the next parse; otherwise it follows at once.
        staleRunningParse();
        m_outpaced = true;
        if (!m_parseAndHighlightAutomatically)
            m_workerResultsInvalid = true;
    }
    const int removedEnd = position + removed;
    const int delta = added - removed;
    if (m_styledPartStart >= 0) {
        // Text typed at either end of the styled part joins it.
        if (m_styledPartStart >= removedEnd && m_styledPartStart > position)
            m_styledPartStart += delta;
        else
            m_styledPartStart = std::min(m_styledPartStart, position);
        m_styledPartEnd = m_styledPartEnd >= removedEnd ? m_styledPartEnd + delta : std::min(m_styledPartEnd, position);
    }
    if (!m_cachedElements)
        return;
    // Cached spans follow the edit until the next parse replaces them; those that end
    // before it stay as they are.
    for (int type = 0; type < int(m_cachedElements->size()); ++type) {
        const auto end = (*m_cachedElements)[std::size_t(type)].end();
        qint32& longest = m_longestSpan[std::size_t(type)];
        for (auto e = firstSpanReaching(type, position); e != end; ++e) {
            ++m_visitedSpans;
            // Text inserted at a span's start or end stays outside it; text inside widens it.
            if (e->pos >= removedEnd)
                e->pos += delta;
            else if (e->pos >= position)
                e->pos = position + added;
            if (e->end > position)
                e->end = e->end >= removedEnd ? e->end + delta : position;
            longest = std::max(longest, e->end - e->pos);
        }
    }
    if (m_isActive && !m_inStyling) {
        const int end = position + std::min(added, 4096);
        applyHighlighting(*m_cachedElements, position, end - position);
        if (added > 4096)
            QMetaObject::invokeMethod(this, &MarkdownHighlighter::applyVisibleRangeHighlighting, Qt::QueuedConnection);
    }
}

void MarkdownHighlighter::textViewUpdateTimerFire() { requestParsing(); }

void MarkdownHighlighter::textViewTextDidChange()
{
    int wait = std::max(0, int(m_waitInterval * 1000.0));
    if (m_outpaced)
        wait = std::max(wait, int(std::min<qint64>(m_lastParseMs / 2, kLongestRestMs)));
    // A parse shares the view's text until it has its own form of it, and a key typed
    // meanwhile copies all of it: a text this long is parsed only once typing rests.
    if (m_textView && m_textView->document()->characterCount() >= kRestBeforeParsingLength)
        wait = std::max(wait, kLongestRestMs);
    m_updateTimer.stop();
    m_updateTimer.start(wait);
}

void MarkdownHighlighter::textViewDidScroll()
{
    if (!m_cachedElements)
        return;
    applyVisibleRangeHighlighting();
}

void MarkdownHighlighter::textViewDidRequestUpdate(const QRect&, int dy)
{
    // Keyboard jumps and far selections move the view without a scroll-bar signal (the
    // view sets its scroll bar with signals blocked): restyle once the view has moved.
    if (dy == 0 || !m_cachedElements || m_settleRestyleQueued)
        return;
    m_settleRestyleQueued = true;
    QMetaObject::invokeMethod(this, &MarkdownHighlighter::restyleAfterScrollSettled, Qt::QueuedConnection);
}

void MarkdownHighlighter::restyleAfterScrollSettled()
{
    m_settleRestyleQueued = false;
    if (m_cachedElements)
        applyVisibleRangeHighlighting();
}

// --- Activation ---

void MarkdownHighlighter::activate()
{
    activate(true);
}

void MarkdownHighlighter::activateAfterTyping()
{
    activate(false);
}

void MarkdownHighlighter::activate(bool parseAtOnce)
{
    m_paused = false;
    if (!m_styles)
        setStyles(std::nullopt);
    if (m_styleDependenciesPending)
        applyStyleDependenciesToTargetTextView();
    if (parseAtOnce)
        requestParsing();
    else
        textViewTextDidChange();
    if (m_textView && !m_isActive) {
        if (m_parseAndHighlightAutomatically)
            m_observations.push_back(
                connect(m_textView, &QPlainTextEdit::textChanged, this, &MarkdownHighlighter::textViewTextDidChange));
        m_observations.push_back(connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MarkdownHighlighter::textViewDidScroll));
        m_observations.push_back(connect(m_textView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &MarkdownHighlighter::textViewDidScroll));
        m_observations.push_back(
            connect(m_textView, &QPlainTextEdit::updateRequest, this, &MarkdownHighlighter::textViewDidRequestUpdate));
        m_textView->viewport()->installEventFilter(this);
        m_textView->viewport()->setMouseTracking(true);
    }
    m_isActive = true;
}

void MarkdownHighlighter::deactivate()
{
    stop(false);
}

void MarkdownHighlighter::pause()
{
    stop(true);
}

void MarkdownHighlighter::stop(bool keepElements)
{
    if (!m_isActive)
        return;
    m_paused = keepElements;
    // Whatever the running parse finds is of no use any more; activation parses afresh.
    staleRunningParse();
    m_workerResultsInvalid = false;
    m_outpaced = false;
    m_updateTimer.stop();
    for (const QMetaObject::Connection& c : m_observations)
        disconnect(c);
    m_observations.clear();
    if (m_textView) {
        m_textView->viewport()->removeEventFilter(this);
        if (m_makeLinksClickable)
            m_textView->viewport()->setCursor(Qt::IBeamCursor);
    }
    if (!keepElements)
        clearElementsCache();
    // Typing in a long paragraph goes on without highlighting, and needs the heap's freed
    // pages as much (see releaseParseMemory()).
    if (m_textView && hasLongParagraph(snapshotText()))
        m_releasePending = false;
    // The worker's memory goes with it; activation starts another.
    finishWorker();
    m_isActive = false;
}

void MarkdownHighlighter::styleUnstyledText(int start, int length)
{
    if (!m_textView || !m_cachedElements || !m_paused)
        return;
    QTextDocument* doc = m_textView->document();
    const QTextBlock last = doc->findBlock(start + std::max(length, 1) - 1);
    for (QTextBlock block = doc->findBlock(start); block.isValid(); block = block.next()) {
        if (!hasLayoutFormats(block))
            applyHighlighting(*m_cachedElements, block.position(), block.length() - 1);
        if (block == last)
            break;
    }
}

// --- Links ---

void MarkdownHighlighter::setMakeLinksClickable(bool on)
{
    m_makeLinksClickable = on;
    if (!on && m_textView)
        m_textView->viewport()->setCursor(Qt::IBeamCursor);
}

QString MarkdownHighlighter::linkAt(int position) const
{
    if (!m_makeLinksClickable || !m_cachedElements)
        return QString();
    for (int type : { LINK, AUTO_LINK_URL, AUTO_LINK_EMAIL }) {
        for (const MarkdownElementSpan& e : (*m_cachedElements)[type]) {
            if (e.pos > position)
                break;
            if (position < e.end && e.address >= 0)
                return linkValue(type, m_cachedElements->address(e));
        }
    }
    return QString();
}

QString MarkdownHighlighter::linkAtPoint(const QPoint& viewportPoint) const
{
    const QTextCursor cursor = m_textView->cursorForPosition(viewportPoint);
    int position = cursor.position();
    // The caret lands after a character whose right half was hit.
    if (m_textView->cursorRect(cursor).x() > viewportPoint.x())
        --position;
    return linkAt(position);
}

bool MarkdownHighlighter::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_textView || watched != m_textView->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
        QMetaObject::invokeMethod(this, &MarkdownHighlighter::textViewDidScroll, Qt::QueuedConnection);
        break;
    case QEvent::MouseButtonPress:
        m_pressPoint = static_cast<QMouseEvent*>(event)->position().toPoint();
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        if (m_makeLinksClickable && mouse->button() == Qt::LeftButton
            && (point - m_pressPoint).manhattanLength() < QApplication::startDragDistance()) {
            const QString link = linkAtPoint(point);
            if (!link.isEmpty())
                QDesktopServices::openUrl(QUrl(link));
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_makeLinksClickable) {
            const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_textView->viewport()->setCursor(linkAtPoint(point).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace penwick
