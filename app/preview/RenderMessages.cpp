#include "preview/RenderMessages.h"

#include "CorePrefs.h"
#include "platform/UserDefaults.h"

#include <QDataStream>
#include <QIODevice>
#include <QSysInfo>
#include <QtEndian>

namespace penwick::RenderMessages {

namespace {

constexpr quint32 kRequestTag = 0x50575251; // "PWRQ"
constexpr quint32 kReplyTag = 0x50575250; // "PWRP"

// Both ends are this machine: in its own byte order a string goes out as it is held, not
// through a byte-swapped copy of the whole text.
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

void write(QDataStream& out, const RenderingResult& r)
{
    out << r.markdown << r.frontMatterTable.has_value() << r.frontMatterTable.value_or(QString()) << r.rawfrontMatter.has_value()
        << r.rawfrontMatter.value_or(QVariantMap());
}

RenderingResult read(QDataStream& in)
{
    RenderingResult r;
    bool hasTable = false, hasFront = false;
    QString table;
    QVariantMap front;
    in >> r.markdown >> hasTable >> table >> hasFront >> front;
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
    // Room for the text (a string goes as its UTF-16 units) and a little more, so that the
    // buffer does not grow by doubling past it.
    message.reserve(request.text.size() * 2 + 4096);
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        beginMessage(out);
        out << kRequestTag << request.id << request.text << request.parseJekyll << request.alsoRealPreview << request.settings;
    }
    return endMessage(std::move(message));
}

QByteArray frame(const RenderReply& reply)
{
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        beginMessage(out);
        out << kReplyTag << reply.id;
        write(out, reply.page);
        out << reply.realPreview.has_value();
        if (reply.realPreview)
            write(out, *reply.realPreview);
    }
    return endMessage(std::move(message));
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

std::optional<RenderRequest> readRequest(const QByteArray& payload)
{
    QDataStream in(payload);
    useHostOrder(in);
    quint32 tag = 0;
    RenderRequest request;
    in >> tag >> request.id >> request.text >> request.parseJekyll >> request.alsoRealPreview >> request.settings;
    if (tag != kRequestTag || in.status() != QDataStream::Ok)
        return std::nullopt;
    return request;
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

RenderReply answer(const RenderRequest& request)
{
    platform::UserDefaults::standard().registerDefaults(request.settings);
    RenderReply reply;
    reply.id = request.id;
    reply.page = MarkdownFormatter::formatRawContent(request.text, request.parseJekyll);
    if (request.alsoRealPreview)
        reply.realPreview = request.parseJekyll ? reply.page : MarkdownFormatter::formatRawContent(request.text, true);
    return reply;
}

} // namespace penwick::RenderMessages
