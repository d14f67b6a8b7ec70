#include "preview/RenderMessages.h"

#include "CorePrefs.h"
#include "platform/UserDefaults.h"

#include <QDataStream>
#include <QIODevice>
#include <QSysInfo>
#include <QtEndian>

#include <functional>

namespace penwick::RenderMessages {

namespace {

constexpr quint32 kRequestTag = 0x50575251; // "PWRQ"
constexpr quint32 kReplyTag = 0x50575250; // "PWRP"

// Both ends are this machine: its own byte order spares byte-swapping.
void useHostOrder(QDataStream& stream)
{
    stream.setByteOrder(QSysInfo::ByteOrder == QSysInfo::BigEndian ? QDataStream::BigEndian : QDataStream::LittleEndian);
}

// A message goes out as its length and its payload. The length is written in front of the
// payload as it is made and filled in after, so that a long text is not copied once more.
void beginMessage(QDataStream& out)
{
    useHostOrder(out);
    out << quint32(0);
}

QByteArray endMessage(QByteArray message)
{
    qToBigEndian(quint32(message.size() - 4), message.data());
    return message;
}

// Texts go as UTF-8: the Markdown and its HTML are mostly ASCII, so a message is about half
// the size of the text's UTF-16, and half as many pipe-fulls pass between the processes.
void writeText(QDataStream& out, const QString& text)
{
    out << text.toUtf8();
}

// The engines stop at a NUL; like CommonMark, the preview shows U+FFFD in its place. Done
// where the text is rendered, on its UTF-8 when it comes as such: looking for one there costs
// a tenth of a look through the text.
QByteArray withoutNul(QByteArray utf8)
{
    if (utf8.contains('\0'))
        utf8.replace('\0', QByteArrayView("\xEF\xBF\xBD"));
    return utf8;
}

QString readText(QDataStream& in)
{
    QByteArray bytes;
    in >> bytes;
    return QString::fromUtf8(bytes);
}

// A rendering whose HTML is already UTF-8.
void write(QDataStream& out, const QByteArray& markdownUtf8, const RenderingResult& r)
{
    out << markdownUtf8;
    out << r.frontMatterTable.has_value();
    writeText(out, r.frontMatterTable.value_or(QString()));
    out << r.rawfrontMatter.has_value() << r.rawfrontMatter.value_or(QVariantMap());
}

void write(QDataStream& out, const RenderingResult& r)
{
    write(out, r.markdown.toUtf8(), r);
}

QByteArray replyFrame(quint64 id, const std::function<void(QDataStream&)>& writePage, const std::optional<RenderingResult>& realPreview)
{
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        beginMessage(out);
        out << kReplyTag << id;
        writePage(out);
        out << realPreview.has_value();
        if (realPreview)
            write(out, *realPreview);
    }
    return endMessage(std::move(message));
}

RenderingResult read(QDataStream& in)
{
    RenderingResult r;
    bool hasTable = false, hasFront = false;
    QString table;
    QVariantMap front;
    r.markdown = readText(in);
    in >> hasTable;
    table = readText(in);
    in >> hasFront >> front;
    if (hasTable)
        r.frontMatterTable = table;
    if (hasFront)
        r.rawfrontMatter = front;
    return r;
}

} // namespace

QVariantMap currentSettings()
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    QVariantMap settings;
    for (const QString& key : { CorePrefs::PREVIEW_ENABLE_GFM, CorePrefs::PREVIEW_ENABLE_OUTLINE, CorePrefs::PREVIEW_RENDER_NEWLINE,
             CorePrefs::PREVIEW_ENABLE_MATHJAX })
        settings.insert(key, defaults.boolForKey(key));
    return settings;
}

QByteArray frame(const RenderRequest& request)
{
    QByteArray message;
    const QByteArray text = request.text.toUtf8();
    // Room for the text and a little more, so that the buffer does not grow by doubling past it.
    message.reserve(text.size() + 4096);
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        beginMessage(out);
        out << kRequestTag << request.id << text << request.parseJekyll << request.alsoRealPreview << request.settings;
    }
    return endMessage(std::move(message));
}

QByteArray frame(const RenderReply& reply)
{
    return replyFrame(reply.id, [&](QDataStream& out) { write(out, reply.page); }, reply.realPreview);
}

std::optional<QByteArray> take(QByteArray& buffer)
{
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (quint64(buffer.size()) < 4 + quint64(length))
        return std::nullopt;
    if (quint64(buffer.size()) == 4 + quint64(length)) {
        // The usual case, one whole message: its payload is the buffer itself, not a copy.
        buffer.remove(0, 4);
        return std::exchange(buffer, QByteArray());
    }
    QByteArray payload = buffer.mid(4, length);
    buffer.remove(0, 4 + qsizetype(length));
    return payload;
}

namespace {

// A request with its text as it came, UTF-8.
std::optional<std::pair<RenderRequest, QByteArray>> readRequestUtf8(const QByteArray& payload)
{
    QDataStream in(payload);
    useHostOrder(in);
    quint32 tag = 0;
    RenderRequest request;
    QByteArray text;
    in >> tag >> request.id >> text >> request.parseJekyll >> request.alsoRealPreview >> request.settings;
    if (tag != kRequestTag || in.status() != QDataStream::Ok)
        return std::nullopt;
    return std::pair(std::move(request), std::move(text));
}

} // namespace

std::optional<RenderRequest> readRequest(const QByteArray& payload)
{
    std::optional<std::pair<RenderRequest, QByteArray>> read = readRequestUtf8(payload);
    if (!read)
        return std::nullopt;
    read->first.text = QString::fromUtf8(read->second);
    return std::move(read->first);
}

std::optional<RenderReply> readReply(const QByteArray& payload)
{
    QDataStream in(payload);
    useHostOrder(in);
    quint32 tag = 0;
    RenderReply reply;
    in >> tag >> reply.id;
    reply.page = read(in);
    bool hasReal = false;
    in >> hasReal;
    if (hasReal)
        reply.realPreview = read(in);
    if (tag != kReplyTag || in.status() != QDataStream::Ok)
        return std::nullopt;
    return reply;
}

quint64 replyId(const QByteArray& payload)
{
    QDataStream in(payload);
    useHostOrder(in);
    quint32 tag = 0;
    quint64 id = 0;
    in >> tag >> id;
    return tag == kReplyTag && in.status() == QDataStream::Ok ? id : 0;
}

std::optional<QByteArray> answerFrame(const QByteArray& payload)
{
    std::optional<std::pair<RenderRequest, QByteArray>> read = readRequestUtf8(payload);
    if (!read)
        return std::nullopt;
    const auto& [request, utf8] = *read;
    platform::UserDefaults::standard().registerDefaults(request.settings);
    // The usual rendering goes from UTF-8 to UTF-8: decoding a text of megabytes and encoding
    // its page again cost about as much as rendering an edit of it.
    std::optional<QByteArray> html = request.alsoRealPreview ? std::nullopt : MarkdownFormatter::formatRawContentUtf8(withoutNul(utf8), request.parseJekyll);
    if (html)
        return replyFrame(request.id, [&](QDataStream& out) { write(out, *html, RenderingResult()); }, std::nullopt);
    RenderRequest decoded = request;
    decoded.text = QString::fromUtf8(utf8);
    return frame(answer(decoded));
}

RenderReply answer(const RenderRequest& request)
{
    platform::UserDefaults::standard().registerDefaults(request.settings);
    RenderReply reply;
    reply.id = request.id;
    QString text = request.text;
    text.replace(QChar(0), QChar::ReplacementCharacter);
    reply.page = MarkdownFormatter::formatRawContent(text, request.parseJekyll);
    if (request.alsoRealPreview)
        reply.realPreview = request.parseJekyll ? reply.page : MarkdownFormatter::formatRawContent(text, true);
    return reply;
}

} // namespace penwick::RenderMessages
