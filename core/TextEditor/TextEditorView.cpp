/*
 * Markdown-aware editor view on top of the platform text view. It intercepts typing to auto-pair
 * brackets, quotes, asterisks, backticks and dollar signs, to continue bullets, numbering and
 * indentation on newline, to build code fences, and to expand snippets on Tab; drag events are
 * forwarded to separate decision methods. insertText dispatches: first handleAutoPairCharacter,
 * then handleSpecialCaseCharacter, then the wait-character logic that closes runs of "*" or "$".
 * Closers the view typed itself are tracked as commands: m_nextAutoInsertCommand is the one at the
 * cursor, m_enclosingCommands stacks the outer ones, and m_lastInsertedPair remembers the last
 * pair or wait character. Undo registration and newlines clear this state, and observed settings
 * switch each feature on or off.
 */
#include "TextEditor/TextEditorView.h"

#include "CorePrefs.h"
#include "Extensions/StringAdditions.h"
#include "Extensions/TextViewAdditions.h"
#include "Extensions/WordFormatMenuItem.h"
#include "LXLogger.h"
#include "Services/SnippetManager.h"
#include "Vendors/RegExp.h"
#include "platform/UserDefaults.h"
#include "platform/text/UndoManager.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

#include <memory>

namespace penwick {

using platform::TextRange;
using platform::UserDefaults;

namespace {

// Pair and regex tables shared by every view, built once on first use. If a pattern throws while
// compiling, the pointers from that one onward stay null.
struct ClassTables {
    QMap<QString, QString> pairs;
    std::unique_ptr<RegExp> autoBullet;
    std::unique_ptr<RegExp> leadingTab;
    std::unique_ptr<RegExp> autoBulletWithTask;
    std::unique_ptr<RegExp> autoCode;
    std::unique_ptr<RegExp> orderedList;
};

// Leading whitespace followed by ">>", ">", "* ", "+ ", "- ", or digits and ". "; only the numeric
// alternative has a capture group.
const QString kAutoBulletPattern = QStringLiteral(
    "^\\s*(?:(?:>>) *)|^\\s*(?:(?:>) *)|^\\s*(?:(?:\\* ) *)|^\\s*(?:(?:\\+ ) *)|^\\s*(?:(?:-) )|^\\s*(?:([0-9]+(?:\\. )) *)");

const ClassTables& classTables()
{
    // A function-local static, so the lambda runs once, and C++ makes its initialisation safe
    // across threads.
    static const ClassTables tables = [] {
        ClassTables t;
        t.pairs = {
            { QStringLiteral("("), QStringLiteral(")") },
            { QStringLiteral("["), QStringLiteral("]") },
            { QStringLiteral("{"), QStringLiteral("}") },
            { QStringLiteral("<"), QStringLiteral(">") },
            { QStringLiteral("'"), QStringLiteral("'") },
            { QStringLiteral("\""), QStringLiteral("\"") },
        };
        try {
            t.autoBullet = std::make_unique<RegExp>(kAutoBulletPattern);
            t.leadingTab = std::make_unique<RegExp>(QStringLiteral("^(?:(\\s+))\\S+"));
            // Tries a "- [x] " or "- [ ] " task marker first, then the plain bullet alternatives.
            t.autoBulletWithTask = std::make_unique<RegExp>(
                QStringLiteral("^\\s*(?:(- {1}\\[(x| ){1}\\] )|") + kAutoBulletPattern + QStringLiteral(")"));
            t.autoCode = std::make_unique<RegExp>(QStringLiteral("^\\s*(?:(?:````))"));
            // Group 1 is the item number and group 2 the dot with its trailing spaces;
            // handleAutoBulletForCharacter uses both to number the next item.
            t.orderedList = std::make_unique<RegExp>(QStringLiteral("^\\s*([0-9]+)((?:\\.) *)"));
        } catch (const RegExpError&) {
            log().warning(QStringLiteral("Error creating auto-bullet regular expression"));
        }
        return t;
    }();
    return tables;
}

// An absent character is never special.
bool isSpecial(const std::optional<QChar>& c)
{
    return c && TextEditorView::specialChars().contains(QString(*c));
}

bool isNewlineCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // LF, VT, FF and CR, plus NEL and the Unicode line and paragraph separators.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimmedOfNewlines(const QString& text)
{
    // Only line breaks are stripped, never spaces, so a line "- \n" trims to "- " and can still
    // equal its bullet marker.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isNewlineCharacter(text.at(from)))
        ++from;
    while (to > from && isNewlineCharacter(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// The decimal number after `digits`, of any length: item numbers never overflow.
QString incrementedDecimal(const QString& digits)
{
    QString number = digits;
    qsizetype firstNonZero = 0;
    // Strips leading zeros but keeps the last digit: "007" becomes "7", while "0" stays "0".
    while (firstNonZero < number.size() - 1 && number.at(firstNonZero) == u'0')
        ++firstNonZero;
    number.remove(0, firstNonZero);
    // Adds one from the right and carries through nines: "129" becomes "130", and "99" becomes
    // "00", which gets a leading "1" below to give "100".
    for (qsizetype i = number.size() - 1; i >= 0; --i) {
        if (number.at(i) == u'9') {
            number[i] = u'0';
            continue;
        }
        number[i] = QChar(number.at(i).unicode() + 1);
        return number;
    }
    return QLatin1Char('1') + number;
}

QString firstCharacter(const QString& text)
{
    // The second boundary ends the first character, so a character made of several UTF-16 units
    // stays whole; with fewer than two boundaries, the whole text is returned.
    const QList<qsizetype> boundaries = characterBoundaries(text);
    return text.left(boundaries.size() > 1 ? boundaries.at(1) : text.size());
}

} // namespace

TextEditorView::TextEditorView(QWidget* parent) : platform::TextView(parent)
{
    // Builds the shared tables when the view is constructed rather than on the first keystroke.
    classTables();
}

TextEditorView::~TextEditorView()
{
    // The observations are released in the destructor body, before any member or the base class is
    // destroyed.
    m_settingObservations.clear();
    log().debug(QStringLiteral("Deallocated"));
}

// --- Class-wide tables ---

const QStringList& TextEditorView::specialChars()
{
    // The characters treated as breaks around quotes and wait characters: space, LF and CR.
    static const QStringList chars { QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\r") };
    return chars;
}

const QMap<QString, QString>& TextEditorView::autoPairDict()
{
    return classTables().pairs;
}

// Each regex accessor returns null when the tables could not compile that pattern, so callers
// check for null before use.
const RegExp* TextEditorView::autoBulletRegEx()
{
    return classTables().autoBullet.get();
}

const RegExp* TextEditorView::leadingTabRegEx()
{
    return classTables().leadingTab.get();
}

const RegExp* TextEditorView::autoBulletWithTaskRegEx()
{
    return classTables().autoBulletWithTask.get();
}

const RegExp* TextEditorView::autoCodeRegEx()
{
    return classTables().autoCode.get();
}

const RegExp* TextEditorView::orderedListRegEx()
{
    return classTables().orderedList.get();
}

// --- Set-up and settings ---

QStringList TextEditorView::readablePasteboardTypes() const
{
    return { QStringLiteral("text/plain") };
}

QString TextEditorView::basePath() const
{
    return QString();
}

void TextEditorView::awakeFromNib()
{
    setUsesFindBar(true);
    setAutomaticQuoteSubstitutionEnabled(false);
    registerForDraggedTypes(acceptableDragTypes());
    // All four keys are boolean preferences.
    const QStringList keys { CorePrefs::PREVIEW_ENABLE_GFM, CorePrefs::EDITOR_AUTOPAIR, CorePrefs::EDITOR_AUTOBULLET,
        CorePrefs::EDITOR_AUTOPAIR_DOLLAR };
    // Reads the current values once, then observes later changes through the same readSetting
    // path.
    for (const QString& key : keys)
        readSetting(key);
    // Clearing first means a repeated awakeFromNib does not observe each key twice.
    m_settingObservations.clear();
    for (const QString& key : keys) {
        m_settingObservations.push_back(UserDefaults::standard().observe(
            key, this, [this](const QString& changed) { readSetting(changed); }));
    }
}

void TextEditorView::readSetting(const QString& key)
{
    // Every key is read as a bool; a key not listed below changes nothing.
    const bool value = UserDefaults::standard().boolForKey(key);
    if (key == CorePrefs::PREVIEW_ENABLE_GFM)
        m_supportsGFM = value;
    else if (key == CorePrefs::EDITOR_AUTOPAIR)
        m_autoPair = value;
    else if (key == CorePrefs::EDITOR_AUTOBULLET)
        m_autoBullet = value;
    else if (key == CorePrefs::EDITOR_AUTOPAIR_DOLLAR)
        m_autoPairDollar = value;
}

// --- Escape, paste, line commands ---

bool TextEditorView::wantsCancelOperation() const
{
    // Escape is claimed whenever a closer is pending, even when the base view would not want it.
    return m_nextAutoInsertCommand || platform::TextView::wantsCancelOperation();
}

void TextEditorView::cancelOperation()
{
    if (!m_nextAutoInsertCommand) {
        platform::TextView::cancelOperation();
        return;
    }
    // Held in a local copy so the command stays alive while it executes, even though the pending
    // state is dropped afterwards.
    const std::shared_ptr<AutoInsertCommand> command = m_nextAutoInsertCommand;
    // The command gets "ESC" at the cursor; whatever it does, all pending commands are discarded
    // afterwards.
    command->execute(QStringLiteral("ESC"), selectedRange().location, *this);
    dropPendingCommands();
}

bool TextEditorView::readSelectionFromPasteboard(const QMimeData* pasteboard, const QString& type)
{
    // Moved by what the view inserts: "\r\n" goes in as one "\n".
    if (pasteboard && pasteboard->hasText() && m_nextAutoInsertCommand)
        m_nextAutoInsertCommand->updateCurrentInsertLocation(selectedRange().location + insertedForm(pasteboard->text()).size());
    return platform::TextView::readSelectionFromPasteboard(pasteboard, type);
}

void TextEditorView::duplicateLine()
{
    PWAdditions::duplicateSelectedLines(*this);
}

void TextEditorView::moveLineDown()
{
    PWAdditions::moveLinesDown(*this);
}

void TextEditorView::moveLineUp()
{
    PWAdditions::moveLinesUp(*this);
}

void TextEditorView::nullifyInsertAction()
{
    // Clears every piece of auto-pair state; undo runs this, and so does snippet insertion.
    m_autoPairInAction = false;
    m_lastInsertedPair.reset();
    dropPendingCommands();
}

void TextEditorView::registerNullifyInsertAction()
{
    // The QPointer makes an undo that runs after the view is deleted do nothing.
    QPointer<TextEditorView> self(this);
    undoManager()->registerUndo([self] {
        if (self)
            self->nullifyInsertAction();
    });
}

// --- Typing dispatcher ---

void TextEditorView::insertText(const QString& text)
{
    // Re-entrant inserts made while a pair is being typed, inserts with pairing off, and empty
    // text all go straight to the base view.
    if (m_autoPairInAction || !m_autoPair || text.isEmpty()) {
        platform::TextView::insertText(text);
        return;
    }
    // Tab and newline start a new undo group rather than merging with the typing before them.
    if (text == QStringLiteral("\t") || text == QStringLiteral("\n"))
        breakUndoCoalescing();
    const TextRange selection = selectedRange();
    // Only the first character chooses the handling, so pasting "(ab" is treated like typing "(".
    const QString character = firstCharacter(text);
    if (handleAutoPairCharacter(character, text, selection))
        return;
    if (handleSpecialCaseCharacter(character, text, selection))
        return;
    // Neither handler took the input. If the last pair was "*" or "$", extra is the run to close
    // and command tracks it.
    auto [extra, command] = autoPairTypeWaitCharacter(text, selection.location);
    if (command)
        replacePendingCommand(command);
    // A closer still pending moves past the text about to go in.
    if (m_nextAutoInsertCommand)
        m_nextAutoInsertCommand->updateCurrentInsertLocation(selection.location + text.size());
    // The closing run goes in with the text, and the cursor is put back between them. Typing "b"
    // after "**" gives "**b**" with the cursor after "b".
    platform::TextView::insertText(text + extra);
    if (command)
        setSelectedRange(TextRange(selection.location + text.size(), 0));
}

// left is the character at position and right the one after it, each only inside the text.
// Position 0 never yields a left, and callers pass location - 1 to get the pair around the caret.
TextEditorView::Neighbours TextEditorView::leftRightCharactersAtLocation(qsizetype position) const
{
    Neighbours result;
    const QString& text = string();
    if (position > 0 && position < text.size())
        result.left = text.at(position);
    if (position + 1 >= 0 && position + 1 < text.size())
        result.right = text.at(position + 1);
    return result;
}

void TextEditorView::replacePendingCommand(std::shared_ptr<AutoInsertCommand> command)
{
    // A closer still waiting outside the new one ("]" around "**b**") is kept for later.
    if (std::dynamic_pointer_cast<AutoPairedCommand>(m_nextAutoInsertCommand))
        m_enclosingCommands.push_back(std::static_pointer_cast<AutoPairedCommand>(m_nextAutoInsertCommand));
    // A pending command that is not an AutoPairedCommand is simply replaced, not stacked.
    m_nextAutoInsertCommand = std::move(command);
}

void TextEditorView::dropPendingCommands()
{
    m_nextAutoInsertCommand.reset();
    m_enclosingCommands.clear();
}

bool TextEditorView::stepOverAutoInsertedRun(const QString& character, TextRange range)
{
    const QString& text = string();
    // A second backtick typed straight after the first is paired again: that is how a fence starts.
    if (range.length != 0 || (character == QStringLiteral("`") && range.location > 0 && text.at(range.location - 1) == u'`'))
        return false;
    // A closer sits at the cursor when its run starts with the typed character and the text at the
    // cursor equals the whole run.
    const auto sitsAtCursor = [&](const AutoPairedCommand& command) {
        const QString& added = command.addedCharacters();
        return added.startsWith(character) && text.mid(range.location, added.size()) == added;
    };
    auto paired = std::dynamic_pointer_cast<AutoPairedCommand>(m_nextAutoInsertCommand);
    // The pending command counts only at exactly the cursor location.
    bool pending = paired && paired->location() == range.location && sitsAtCursor(*paired);
    if (!pending) {
        // The closer of an enclosing pair, once the inner run has been typed over.
        if (m_enclosingCommands.empty() || !sitsAtCursor(*m_enclosingCommands.back()))
            return false;
        paired = m_enclosingCommands.back();
        m_enclosingCommands.pop_back();
        m_nextAutoInsertCommand = paired;
    }
    // Stepping over ends the pair, so the same character typed again is not matched against it.
    m_lastInsertedPair.reset();
    const QString added = paired->addedCharacters();
    const qsizetype after = range.location + character.size();
    // A partial step leaves the rest pending: typing "*" over "**" leaves "*" expected one unit
    // further on.
    if (added.size() > character.size()) {
        auto rest = std::make_shared<AutoPairedCommand>(added.mid(character.size()));
        rest->updateCurrentInsertLocation(after);
        m_nextAutoInsertCommand = rest;
    } else {
        m_nextAutoInsertCommand.reset();
        // The enclosing closer right after the run is the next one to type over.
        if (!m_enclosingCommands.empty()) {
            const auto& enclosing = m_enclosingCommands.back();
            if (text.mid(after, enclosing->addedCharacters().size()) == enclosing->addedCharacters()) {
                enclosing->updateCurrentInsertLocation(after);
                m_nextAutoInsertCommand = enclosing;
                m_enclosingCommands.pop_back();
            }
        }
    }
    // Nothing is inserted; the cursor only moves past the closer.
    setSelectedRange(TextRange(after, 0));
    return true;
}

bool TextEditorView::handleAutoPairCharacter(const QString& character, const QString& input, TextRange range)
{
    const qsizetype location = range.location;
    // The closing run the view put in itself ("**" after "**b", "`" after "`c") is typed over
    // as a whole, so no stray closer is left behind the cursor.
    if (stepOverAutoInsertedRun(character, range))
        return true;
    // The same closer typed again right after a pair (")", "]", "}", ">", a quote, "*" or "$")
    // moves over it when it already follows the caret.
    if (m_lastInsertedPair && m_lastInsertedPair->character == character) {
        const QString stored = m_lastInsertedPair->character;
        const bool closes = autoPairDict().values().contains(stored) || stored == ASTERISK || stored == DOLLAR;
        if (closes) {
            m_lastInsertedPair.reset();
            // Passing location - 1 makes right the character just after the caret.
            const Neighbours around = leftRightCharactersAtLocation(location - 1);
            if (around.right && QString(*around.right) == character) {
                setSelectedRange(TextRange(location + 1, 0));
                return true;
            }
        }
    }
    QString closer = autoPairDict().value(character);
    // With no selection, a character that has a closer is inserted together with that closer.
    if (range.length == 0) {
        if (closer.isEmpty())
            return false;
        // A quote at the very start of the text is always paired.
        if ((input == QStringLiteral("'") || input == QStringLiteral("\"")) && location != 0) {
            // The characters on either side of the caret, the first character of the text too:
            // a quote after a letter ("I'm") is never paired.
            Neighbours around;
            {
                // Let go of before typing: a copy of the view's text held then is copied whole.
                const QString text = string();
                if (location - 1 < text.size())
                    around.left = text.at(location - 1);
                if (location < text.size())
                    around.right = text.at(location);
            }
            // A neighbour on either side that is not a space or line break keeps the quote single:
            // "I" before the caret gives "I'".
            if ((around.left && !isSpecial(around.left)) || (around.right && !isSpecial(around.right))) {
                platform::TextView::insertText(input);
                return true;
            }
        }
        // Undo of this pair will clear the pair state.
        registerNullifyInsertAction();
        // The flag makes the nested insertText below bypass the dispatcher.
        m_autoPairInAction = true;
        platform::TextView::insertText(input + closer);
        // The closer is recorded at location + 1, and the cursor sits between the pair.
        m_lastInsertedPair.emplace(closer, location + 1);
        setSelectedRange(TextRange(location + 1, 0));
        auto command = std::make_shared<AutoPairedCommand>(closer);
        // Any paired command already pending is pushed onto the enclosing stack.
        replacePendingCommand(command);
        command->updateCurrentInsertLocation(location + 1);
        m_autoPairInAction = false;
        return true;
    }
    // With a selection, "*" and "`" wrap the text with themselves; "$" does so only when dollar
    // pairing is on.
    if (character == ASTERISK || character == QStringLiteral("`"))
        closer = character;
    if (m_autoPairDollar && character == DOLLAR)
        closer = character;
    if (closer.isEmpty())
        return false;
    // Selecting "word" and typing "(" gives "(word)".
    wrapSelection(character, closer);
    return true;
}

bool TextEditorView::handleSpecialCaseCharacter(const QString& character, const QString& input, TextRange range)
{
    const qsizetype location = range.location;
    // Handles input at the start of the text, "*", "`", space, LF, CR, and "$" when dollar pairing
    // is on; anything else falls through to the wait logic.
    const bool applies = location == 0 || character == ASTERISK || character == QStringLiteral("`")
        || specialChars().contains(character) || (m_autoPairDollar && character == DOLLAR);
    if (!applies)
        return false;
    // A newline ends every pending closer and the remembered pair.
    if (character == QStringLiteral("\n")) {
        dropPendingCommands();
        m_lastInsertedPair.reset();
    }
    // Fences and bullets need the auto-bullet setting; indentation carries over regardless.
    if (m_autoBullet && handleAutoCode(character, range))
        return true;
    if (m_autoBullet && handleAutoBulletForCharacter(character, range))
        return true;
    if (handleLeadingTabForCharacter(character, range))
        return true;
    // Remembering "*" or "$" lets the next typed text close the run with
    // autoPairTypeWaitCharacter.
    if (input == ASTERISK)
        m_lastInsertedPair.emplace(ASTERISK, location);
    else if (input == DOLLAR)
        m_lastInsertedPair.emplace(DOLLAR, location);
    platform::TextView::insertText(input);
    return true;
}

TextEditorView::WaitResult TextEditorView::autoPairTypeWaitCharacter(const QString& input, qsizetype location)
{
    // "*" always waits for text; "$" waits only while dollar pairing is on.
    if (m_lastInsertedPair && m_lastInsertedPair->character == ASTERISK)
        return autoPairTypeWaitCharacter(input, location, ASTERISK);
    if (m_lastInsertedPair && m_lastInsertedPair->character == DOLLAR && m_autoPairDollar)
        return autoPairTypeWaitCharacter(input, location, DOLLAR);
    return { QString(), nullptr };
}

TextEditorView::WaitResult TextEditorView::autoPairTypeWaitCharacter(const QString&, qsizetype location,
    const QString& waitCharacter)
{
    const QString& text = string();
    const qsizetype end = std::min(location, text.size());
    // Needs at least one character before the cursor and a single-unit wait character.
    if (end <= 0 || waitCharacter.size() != 1)
        return { QString(), nullptr };
    const QChar w = waitCharacter.at(0);
    qsizetype position = end - 1;
    QString run;
    // Collects the run of the wait character that ends just before the cursor: "a **" with the
    // cursor at the end gives "**".
    while (position >= 0 && text.at(position) == w) {
        run += w;
        --position;
    }
    if (run.isEmpty())
        return { QString(), nullptr };
    const qsizetype start = position < 0 ? -1 : position + 1;
    const Neighbours around = leftRightCharactersAtLocation(start);
    // A neighbour that is neither the wait character nor a break stops the run from being closed.
    if (around.left && *around.left != w && !isSpecial(around.left))
        return { QString(), nullptr };
    if (around.right && *around.right != w && !isSpecial(around.right))
        return { QString(), nullptr };
    auto command = std::make_shared<AutoPairedCommand>(run);
    // Undo of the closing run will clear the pair state.
    registerNullifyInsertAction();
    return { run, command };
}

void TextEditorView::wrapSelection(const QString& prefix, const QString& suffix)
{
    WordFormatMenuItem item;
    item.setPrefix(prefix);
    item.setSuffix(suffix);
    item.setEndCursorOffset(0);
    item.decorateTextView(this);
}

// --- Lists, indentation, code fences ---

std::optional<QString> TextEditorView::lineTextForRange(TextRange range, TextRange* lineRange) const
{
    // lineRange is filled in even when the text itself is refused below.
    const TextRange line = lineRangeForRange(range);
    if (lineRange)
        *lineRange = line;
    // No text when the line's bounds would split a character.
    if (!isOnCharacterBoundaries(string(), UTF16Range { line.location, line.length }))
        return std::nullopt;
    return substring(line);
}

bool TextEditorView::handleAutoBulletForCharacter(const QString& character, TextRange range)
{
    if (character != QStringLiteral("\n"))
        return false;
    TextRange line;
    const std::optional<QString> lineText = lineTextForRange(range, &line);
    // With the cursor at the start of its line, the newline is left to the other handlers.
    if (line.location == range.location)
        return false;
    // GFM mode also recognises task-list markers.
    const RegExp* expression = m_supportsGFM ? autoBulletWithTaskRegEx() : autoBulletRegEx();
    if (!expression || !lineText)
        return false;
    const std::optional<QString> marker = firstMatch(*lineText, *expression);
    if (!marker)
        return false;
    const QString trimmed = trimmedOfNewlines(*lineText);
    if (trimmed.isEmpty())
        return false;
    // A line that is only a marker gets its range replaced by a newline, so the empty item ends
    // the list instead of continuing it.
    if (*marker == trimmed) {
        platform::TextView::insertText(QStringLiteral("\n"), line);
        return true;
    }
    QString continuation;
    const QStringList ordered = orderedListRegEx() ? orderedListRegEx()->allMatches(*marker) : QStringList();
    // allMatches gives the whole match, then the number and the dot group. "1. " continues as "2.
    // " and "09. " as "10. ".
    if (ordered.size() >= 3)
        continuation = QLatin1Char('\n') + incrementedDecimal(ordered.at(1)) + ordered.at(2);
    else
        continuation = QLatin1Char('\n') + *marker;
    platform::TextView::insertText(continuation);
    return true;
}

bool TextEditorView::handleLeadingTabForCharacter(const QString& character, TextRange range)
{
    if (character != QStringLiteral("\n") || !leadingTabRegEx())
        return false;
    const std::optional<QString> lineText = lineTextForRange(range);
    if (!lineText)
        return false;
    const QStringList matches = leadingTabRegEx()->allMatches(*lineText);
    // Two entries: the whole match and the leading whitespace to copy.
    if (matches.size() != 2)
        return false;
    // beginEditing and endEditing bracket the newline-and-indent insertion.
    beginEditing();
    platform::TextView::insertText(QLatin1Char('\n') + matches.at(1));
    endEditing();
    return true;
}

bool TextEditorView::handleAutoCode(const QString& character, TextRange range)
{
    if (character != QStringLiteral("`"))
        return false;
    TextRange lineRange;
    const std::optional<QString> lineText = lineTextForRange(range, &lineRange);
    // The line matches four backticks. This is reached after two paired backticks, with the third
    // typed between them.
    if (lineText && autoCodeRegEx() && firstMatch(*lineText, *autoCodeRegEx())) {
        // A bare fence typed on the line just above the closing fence that was added for the
        // opening one closes the block itself: the added fence stays, the typed line goes.
        qsizetype lineEnd = -1;
        bool closes = false;
        {
            // Let go of before typing: a copy of the view's text held then is copied whole.
            const QString text = string();
            lineEnd = text.indexOf(QLatin1Char('\n'), lineRange.location);
            if (lineEnd >= 0 && text.mid(lineRange.location, lineEnd - lineRange.location) == QStringLiteral("````")
                && range.location == lineRange.location + 2 && range.length == 0) {
                const qsizetype nextEnd = text.indexOf(QLatin1Char('\n'), lineEnd + 1);
                closes = text.mid(lineEnd + 1, (nextEnd < 0 ? text.size() : nextEnd) - lineEnd - 1) == QStringLiteral("```");
            }
        }
        if (closes) {
            dropPendingCommands();
            // Removes the typed "````" line together with its newline, leaving the cursor after
            // the added "```".
            platform::TextView::insertText(QString(), TextRange(lineRange.location, lineEnd + 1 - lineRange.location));
            setSelectedRange(TextRange(lineRange.location + 3, 0));
            return true;
        }
        // "````" with the cursor in the middle becomes "```", a newline and "```", with the cursor
        // after the opening fence.
        platform::TextView::insertText(QStringLiteral("`\n`"));
        setSelectedRange(TextRange(range.location + 1, 0));
        return true;
    }
    // Any other backtick is paired as "``" with the cursor between and the closer pending.
    registerNullifyInsertAction();
    platform::TextView::insertText(QStringLiteral("``"));
    setSelectedRange(TextRange(range.location + 1, 0));
    auto command = std::make_shared<AutoPairedCommand>(QStringLiteral("`"));
    command->updateCurrentInsertLocation(range.location + 1);
    replacePendingCommand(command);
    return true;
}

bool TextEditorView::handleNextCommand(const QString& character, const QString& input, TextRange range)
{
    if (!m_nextAutoInsertCommand)
        return false;
    // Held in a local copy so the command stays alive through its own execution and the drop
    // below.
    const std::shared_ptr<AutoInsertCommand> command = m_nextAutoInsertCommand;
    const CommandResult result = command->execute(character, range.location, *this);
    // All pending commands are dropped, whatever the result.
    dropPendingCommands();
    switch (result) {
    case CommandResult::Error:
        // On Error, the input goes in as plain text.
        platform::TextView::insertText(input);
        return true;
    case CommandResult::Handled:
        // The cursor has left the pair: a waiting "*" or "$" would otherwise close the run
        // just jumped past once more with the next key.
        m_lastInsertedPair.reset();
        return true;
    // UnHandled lets the caller carry on with its usual handling.
    case CommandResult::UnHandled:
        break;
    }
    return false;
}

// --- Tab ---

void TextEditorView::insertTab()
{
    // The order is snippet expansion, then jumping past a pending closer, then the tab itself.
    if (insertSnippet())
        return;
    const TextRange selection = selectedRange();
    if (handleNextCommand(QStringLiteral("\t"), QStringLiteral("\t"), selection))
        return;
    // A hard tab unless the use-spaces preference is set.
    if (!UserDefaults::standard().boolForKey(CorePrefs::EDITOR_USESPACES)) {
        platform::TextView::insertTab();
        return;
    }
    const qsizetype width = PWAdditions::tabWidth();
    const qsizetype column = PWAdditions::columnOfLocation(*this, selection.location, true);
    // Spaces up to the next tab stop: with width 4, column 6 gives 4 - (10 % 4) = 2, and column 8
    // gives a full 4. They replace the selection.
    const qsizetype spaces = width - ((column + width) % width);
    platform::TextView::insertText(QString(spaces, QLatin1Char(' ')), selection);
}

bool TextEditorView::insertSnippet()
{
    const TextRange selection = selectedRange();
    const std::optional<SnippetManager::Expansion> expansion
        = SnippetManager::getSnippetToBeInsertedAtRange(selection, string());
    // No expansion, no text or a negative location leaves Tab to its other uses.
    if (!expansion || !expansion->textToBeInserted || expansion->foundLocation < 0)
        return false;
    const auto* fragment = std::get_if<QTextDocumentFragment>(&*expansion->textToBeInserted);
    if (fragment && fragment->isEmpty())
        return false; // formatting failed: keep the shortcut rather than erase it
    breakUndoCoalescing();
    setAutomaticLinkDetectionEnabled(false);
    // Replaces from the shortcut's start up to the cursor: found at 10 with the cursor at 15 gives
    // {10,5}.
    const TextRange replaced(expansion->foundLocation, selection.location - expansion->foundLocation);
    if (fragment)
        insertFragment(*fragment, replaced);
    else
        platform::TextView::insertText(std::get<QString>(*expansion->textToBeInserted), replaced);
    // Clears the pair state left over from before the expansion.
    nullifyInsertAction();
    undoManager()->setActionName(snippetActionName(expansion->matchingString));
    return true;
}

QString TextEditorView::snippetActionName(const QString& matchingString)
{
    // The matching string "sig" names the undo action "Insert Snippet for @sig".
    return QStringLiteral("Insert Snippet for @") + matchingString;
}

// --- Drag and drop events: the decisions live in TextEditorViewDragAndDrop.cpp ---

void TextEditorView::dragEnterEvent(QDragEnterEvent* event)
{
    // draggingEntered decides the action, and IgnoreAction rejects the drag.
    const Qt::DropAction action = draggingEntered(event->mimeData(), event->possibleActions());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void TextEditorView::dragMoveEvent(QDragMoveEvent* event)
{
    const Qt::DropAction action = draggingUpdated(event->mimeData(), event->possibleActions());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void TextEditorView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Both steps must succeed; a successful drop is reported as a copy.
    if (prepareForDragOperation(data) && performDragOperation(data)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

// Qt's paste and drop hooks are routed to the same dropped-data checks as drags.
bool TextEditorView::canInsertFromMimeData(const QMimeData* source) const
{
    return canInsertDroppedData(source);
}

void TextEditorView::insertFromMimeData(const QMimeData* source)
{
    insertDroppedData(source);
}

} // namespace penwick
