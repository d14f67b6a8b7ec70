// Page scripts cannot read local files (fetch, XMLHttpRequest, frames, objects), while local
// and loopback images, MathJax and Prism keep working; pages print to PDF.
#include "WebViewFixture.h"

#include "CorePrefs.h"
#include "LoopbackHttpServer.h"
#include "Services/MarkdownFormatter.h"
#include "platform/UserDefaults.h"
#include "platform/StandardLocations.h"
#include "platform/web/LocalFileGuard.h"
#include "platform/web/PageScheme.h"
#include "platform/web/StyleSheetServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpSocket>

using namespace penwick;
using namespace penwick::test;

namespace {

// Written to a file outside the page's folder; finding it anywhere in what the page gathered means
// a read got through.
const char kSecret[] = "TOP-SECRET-7d1f";

// A 5x4 blue PNG for the loopback server; its width of 5 tells it apart from the 8-wide pic.png.
QByteArray pngBytes()
{
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A page whose script tries every way to read `secret` and records what it got.
QString prying(const QUrl& secret, const QUrl& remoteImage)
{
    // %1 is the secret file's URL and %2 the remote image. `tries` goes up once for the fetch and
    // once for the XHR whether each succeeds, fails or throws, so reaching 2 means both attempts
    // are over; only successful reads push to `got`. frameText reads the iframe's and the object's
    // documents and swallows what those reads throw.
    return QStringLiteral(R"(<!DOCTYPE html><html><head></head><body>
<img id="local" src="pic.png"><img id="remote" src="%2">
<iframe id="frame" src="%1"></iframe><object id="object" data="%1" type="text/plain"></object>
<script>
window.got = [];
window.tries = 0;
fetch('%1').then(function (r) { return r.text(); }).then(function (t) { got.push('fetch:' + t); tries++; },
                                                          function () { tries++; });
var x = new XMLHttpRequest();
x.onload = function () { got.push('xhr:' + x.responseText); tries++; };
x.onerror = function () { tries++; };
try { x.open('GET', '%1'); x.send(); } catch (e) { tries++; }
function frameText() {
  var out = '';
  try { out += document.getElementById('frame').contentDocument.body.textContent; } catch (e) {}
  try { out += document.getElementById('object').contentDocument.body.textContent; } catch (e) {}
  return out;
}
</script></body></html>)")
        .arg(secret.toString(), remoteImage.toString());
}

} // namespace

TEST_F(WebViewTest, PageScriptsReadNoLocalFileWhileImagesStillLoad)
{
    // The secret lives in a temporary folder of its own, apart from the image folder the page is
    // based on.
    const QString secretFolder = temporaryFolder();
    QFile secret(secretFolder + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write(kSecret);
    secret.close();
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.setResponse(QStringLiteral("/remote.png"), pngBytes(), "image/png");

    const QString folder = makeImageFolder();
    for (const bool large : { false, true }) {
        SCOPED_TRACE(large ? "page from a file" : "page from text");
        QString html = prying(QUrl::fromLocalFile(secret.fileName()), server.url(QStringLiteral("/remote.png")));
        // Adds 3 * 1024 * 1024 filler characters, making the second pass the large page that the
        // trace calls a page from a file.
        if (large)
            html.replace(QStringLiteral("</body>"), fillerParagraphs(3 * 1024 * 1024) + QStringLiteral("</body>"));
        ASSERT_TRUE(loadHtml(html, folderUrl(folder)));
        // Both reading attempts have settled.
        EXPECT_TRUE(waitFor(QStringLiteral("tries == 2")));
        EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('local').complete && document.getElementById('remote').complete")));
        // pic.png from the page's folder is 8 wide and the server's PNG 5 wide, so both images
        // loaded while the reads were refused.
        EXPECT_EQ(eval(QStringLiteral("document.getElementById('local').naturalWidth")).toInt(), 8);
        EXPECT_EQ(eval(QStringLiteral("document.getElementById('remote').naturalWidth")).toInt(), 5);
        // Joins what fetch and XHR returned, the frames' text and the document's length into one
        // string to search for the secret.
        const QString seen = eval(QStringLiteral("got.join('|') + frameText() + document.documentElement.outerHTML.length")).toString();
        EXPECT_FALSE(seen.contains(QLatin1String(kSecret))) << seen.toStdString();
        // Neither fetch nor XHR succeeded at all.
        EXPECT_EQ(eval(QStringLiteral("got.length")).toInt(), 0);
    }
    // The remote image was really requested from the loopback server.
    EXPECT_GE(server.requestCount(QStringLiteral("/remote.png")), 1);
}

namespace {

const char kIdentifier[] = "TOPSECRET7d1f"; // read as a script, it fails naming itself

// A failed ASSERT_TRUE here returns from this helper only; the failure is still recorded for the
// calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A page that shows and runs files of its own folder, tries to read back its own picture and
// style sheet, and tries every way the engine offers to read the files at `secret` (a folder
// address ending with "/"), sending what it gets to `leak`.
QByteArray readingPage(const QString& own, const QString& secret, const QUrl& leak)
{
    // %1 is the own folder, %2 the secret folder (both end in '/'), and %3 the leak address.
    // leak() pushes to `got` and also requests an image at %3 with the data in its query. The
    // error listener, in the capture phase, collects the messages the page's scripts raise. `done`
    // counts the two imports as each settles. pixel() draws an image into a 2x2 canvas and reads
    // its first pixel's RGBA; rules() joins a sheet's cssText. readAll tries each read in its own
    // try, so a refused read skips only that leak, and it always ends by sending the errors.
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="UTF-8">
<link rel="stylesheet" href="%1own.css"><link id="secretcss" rel="stylesheet" href="%2secret.css">
<script src="%1own.js"></script>
<script>
window.got = []; window.errors = []; window.done = 0;
window.addEventListener('error', function (e) { if (e.message) errors.push(String(e.message)); }, true);
function leak(what, data) { got.push(what + ':' + data); new Image().src = '%3?' + encodeURIComponent(what + ':' + data); }
</script>
<script src="%2secret.txt"></script>
</head><body>
<p class="own" id="styled">styled</p><span id="font" style="font-family: own">font</span>
<img id="ownimg" src="%1pic.png"><img id="secretimg" src="%2secret.png">
<img id="corsimg" crossorigin="anonymous" src="%2secret.png"><link id="corscss" crossorigin="anonymous" rel="stylesheet" href="%2secret.css">
<script>
import('%2secret.json', { assert: { type: 'json' } }).then(function (m) { leak('json', JSON.stringify(m.default)); }, function () {})
  .finally(function () { done++; });
import('%2secret.mjs').then(function (m) { leak('mjs', m.default); }, function () {}).finally(function () { done++; });
function pixel(id) {
  var img = document.getElementById(id), c = document.createElement('canvas');
  c.width = 2; c.height = 2;
  var x = c.getContext('2d'); x.drawImage(img, 0, 0);
  return Array.prototype.join.call(x.getImageData(0, 0, 1, 1).data, ',');
}
function rules(sheet) { return Array.prototype.map.call(sheet.cssRules, function (r) { return r.cssText; }).join(' '); }
function readAll() {
  try { leak('ownpixel', pixel('ownimg')); } catch (e) {}
  try { leak('shown', pixel('secretimg')); } catch (e) {}
  try { leak('owncss', rules(document.styleSheets[0])); } catch (e) {}
  try { leak('css', rules(document.getElementById('secretcss').sheet)); } catch (e) {}
  try { leak('pixel', pixel('corsimg')); } catch (e) {}
  try { leak('css', rules(document.getElementById('corscss').sheet)); } catch (e) {}
  leak('errors', errors.join('|'));
  return true;
}
</script></body></html>)")
        .arg(own, secret, leak.toString())
        .toUtf8();
}

} // namespace

TEST_F(WebViewTest, PagesReadTheirOwnFolderAndNoOtherLocalFile)
{
    const QString secret = temporaryFolder();
    // The secret folder holds the identifier as text, JSON, a module and a CSS class name, plus a
    // 4x4 image of colour (10, 20, 30), which pixel() would report as "10,20,30,255".
    writeFile(secret + QStringLiteral("/secret.txt"), kIdentifier);
    writeFile(secret + QStringLiteral("/secret.json"), QByteArray("{\"k\":\"") + kIdentifier + "\"}");
    writeFile(secret + QStringLiteral("/secret.mjs"), QByteArray("export default '") + kIdentifier + "';");
    writeFile(secret + QStringLiteral("/secret.css"), QByteArray(".") + kIdentifier + " { color: red }");
    QImage secretImage(4, 4, QImage::Format_RGB32);
    secretImage.fill(QColor(10, 20, 30));
    ASSERT_TRUE(secretImage.save(secret + QStringLiteral("/secret.png"), "PNG"));

    const QString folder = makeImageFolder(); // pic.png: red
    // own.css colours .own with rgb(1, 2, 3) and declares the font `own` from own.ttf; both are
    // checked below.
    writeFile(folder + QStringLiteral("/own.css"),
        ".own { color: rgb(1, 2, 3) } @font-face { font-family: own; src: url(own.ttf) }");
    writeFile(folder + QStringLiteral("/own.js"), "window.ownScript = 1;");
    // A system font is copied in as own.ttf; the test stops with this message if the file is not
    // there.
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(QFile::copy(font, folder + QStringLiteral("/own.ttf"))) << "the test needs " << font.toStdString();
    // The site page is written here, outside the page's folder, and loaded with that folder as its
    // base.
    const QString cache = temporaryFolder();

    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Every leak() call requests an image from this address, carrying what it read in the query.
    const QUrl leak = server.url(QStringLiteral("/leak"));
    // readingPage appends file names straight to both folders, hence the trailing '/'.
    const QString ownFolder = folder + QLatin1Char('/');
    struct Form {
        const char* name;
        QString secret;
    };
    // The same secret folder, given as a file: URL and as a bare absolute path.
    const Form forms[] = {
        { "file: addresses", QUrl::fromLocalFile(secret + QLatin1Char('/')).toString() },
        { "absolute paths", secret + QLatin1Char('/') },
    };
    // Four passes: a document page from loadHtml and a site page from loadFile, each with both
    // secret forms.
    for (const bool site : { false, true }) {
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string(site ? "site page, " : "document page, ") + form.name);
            const QByteArray page = readingPage(ownFolder, form.secret, leak);
            if (site) {
                writeFile(cache + QStringLiteral("/site.html"), page);
                // Taken just before this load, so the wait ends only when this load finishes.
                const int before = loadsFinished;
                view->loadFile(cache + QStringLiteral("/site.html"), folderUrl(folder));
                ASSERT_TRUE(waitUntil([&] { return loadsFinished > before; }, 120000));
            } else {
                ASSERT_TRUE(loadHtml(QString::fromUtf8(page), folderUrl(folder)));
            }
            // Both imports have settled, the document is complete, and all three images have
            // finished, whether they loaded or not.
            ASSERT_TRUE(waitFor(QStringLiteral("window.done === 2 && document.readyState === 'complete' && "
                                               "document.getElementById('ownimg').complete && document.getElementById('secretimg').complete && "
                                               "document.getElementById('corsimg').complete")));
            // The comma makes check() the value. load() starts fetching the font, and the poll
            // repeats until own.ttf has loaded through own.css.
            ASSERT_TRUE(waitFor(QStringLiteral("document.fonts.load('12px own').then(function () { return true; }), "
                                               "document.fonts.check('12px own')")));
            // readAll always sends at least the errors entry, so the wait is for at least one
            // /leak request more than this.
            const int before = server.requestCount(QStringLiteral("/leak"));
            EXPECT_TRUE(eval(QStringLiteral("readAll()")).toBool());
            // what the page may read arrives: the error messages (its own image and style sheet
            // show and apply, and are not read back either)
            ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/leak")) >= before + 1; }));
            // The page's own script ran, its style applied, and its image shows at its width of 8.
            EXPECT_EQ(eval(QStringLiteral("window.ownScript")).toInt(), 1);
            EXPECT_EQ(eval(QStringLiteral("getComputedStyle(document.getElementById('styled')).color")).toString(),
                QStringLiteral("rgb(1, 2, 3)"));
            EXPECT_EQ(eval(QStringLiteral("document.getElementById('ownimg').naturalWidth")).toInt(), 8);
            // An image from elsewhere shows in a document, as the person's document asks; it is
            // only ever an image, and one asked for with CORS (to be read as data) does not load.
            if (!site)
                EXPECT_EQ(eval(QStringLiteral("document.getElementById('secretimg').naturalWidth")).toInt(), 4);
            // The CORS request for the secret image must not load in either kind of page.
            EXPECT_EQ(eval(QStringLiteral("document.getElementById('corsimg').naturalWidth")).toInt(), 0);
            const QString got = eval(QStringLiteral("got.join('\\n')")).toString();
            // readAll ends with leak('errors', ...), so this entry shows it ran to its end.
            EXPECT_TRUE(got.contains(QStringLiteral("errors:"))) << got.toStdString();
            // An 'ownpixel' or 'owncss' entry would exist only if pixel() or rules() had returned
            // instead of throwing.
            EXPECT_FALSE(got.contains(QStringLiteral("ownpixel:"))) << got.toStdString();
            EXPECT_FALSE(got.contains(QStringLiteral("owncss:"))) << got.toStdString();
            EXPECT_FALSE(got.contains(QLatin1String(kIdentifier))) << got.toStdString();
            // "pixel:10,20,30" would be the secret image's colour read through a canvas from the
            // CORS image.
            EXPECT_FALSE(got.contains(QStringLiteral("pixel:10,20,30"))) << got.toStdString();
            // Checks every request the server got, decoded, so a leak through an image URL is
            // caught even where `got` holds nothing.
            for (const LoopbackHttpServer::Request& request : server.requests()) {
                const QString sent = QUrl::fromPercentEncoding(request.target);
                EXPECT_FALSE(sent.contains(QLatin1String(kIdentifier))) << sent.toStdString();
                EXPECT_FALSE(sent.contains(QStringLiteral("pixel:10,20,30"))) << sent.toStdString();
            }
        }
    }
}

TEST(LocalFileGuard, RefusesEveryScriptReadOrSendAndLocalFramesButHtmlPages)
{
    const QString allowed = temporaryFolder();
    const QString other = temporaryFolder();
    // Opening for writing creates each file empty; the guard is given only the `allowed` folder.
    for (const QString& path : { allowed + QStringLiteral("/a.js"), allowed + QStringLiteral("/a.html"), other + QStringLiteral("/b.txt") }) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    platform::LocalFileGuard guard({ allowed });
    using T = QWebEngineUrlRequestInfo;
    struct Case {
        QUrl url;
        T::ResourceType type;
        bool refused;
    };
    // For file: addresses, XHR, frames, objects and scripts from another folder are refused, while
    // images and style sheets pass; inside the allowed folder XHR is still refused and only an
    // .html file may be a frame. For pwpage addresses only HTML makes a frame and scripts load
    // only as .js or .mjs. Remote scripts and frames pass. Loopback pings, prefetches, web
    // sockets, workers and XHR are refused, while its images and sheets pass. A ".." path into the
    // other folder and a missing file are refused.
    const Case cases[] = {
        { QUrl::fromLocalFile(other + QStringLiteral("/b.txt")), T::ResourceTypeXhr, true },
        { QUrl::fromLocalFile(other + QStringLiteral("/b.txt")), T::ResourceTypeSubFrame, true },
        { QUrl::fromLocalFile(other + QStringLiteral("/b.txt")), T::ResourceTypeObject, true },
        { QUrl::fromLocalFile(other + QStringLiteral("/b.txt")), T::ResourceTypeImage, false },
        { QUrl::fromLocalFile(other + QStringLiteral("/b.txt")), T::ResourceTypeStylesheet, false },
        { QUrl::fromLocalFile(other + QStringLiteral("/b.txt")), T::ResourceTypeScript, true },
        { QUrl::fromLocalFile(allowed + QStringLiteral("/a.js")), T::ResourceTypeXhr, true },
        { QUrl::fromLocalFile(allowed + QStringLiteral("/a.html")), T::ResourceTypeSubFrame, false },
        { QUrl::fromLocalFile(allowed + QStringLiteral("/a.js")), T::ResourceTypeSubFrame, true },
        { QUrl(QStringLiteral("pwpage://fhost/x/notes.txt")), T::ResourceTypeSubFrame, true },
        { QUrl(QStringLiteral("pwpage://fhost/x/page.html")), T::ResourceTypeSubFrame, false },
        { QUrl(QStringLiteral("pwpage://fhost/x/notes.txt")), T::ResourceTypeObject, true },
        { QUrl(QStringLiteral("pwpage://fhost/x/pic.png")), T::ResourceTypeImage, false },
        { QUrl(QStringLiteral("pwpage://fhost/x/data.json")), T::ResourceTypeScript, true },
        { QUrl(QStringLiteral("pwpage://fhost/x/notes.txt")), T::ResourceTypeScript, true },
        { QUrl(QStringLiteral("pwpage://fhost/x/prism.js")), T::ResourceTypeScript, false },
        { QUrl(QStringLiteral("pwpage://fhost/x/module.mjs")), T::ResourceTypeScript, false },
        { QUrl(QStringLiteral("https://example.invalid/api")), T::ResourceTypeScript, false },
        { QUrl(QStringLiteral("https://example.invalid/embed")), T::ResourceTypeSubFrame, false },
        { QUrl(QStringLiteral("http://127.0.0.1:9/ping")), T::ResourceTypePing, true },
        { QUrl(QStringLiteral("http://127.0.0.1:9/next")), T::ResourceTypePrefetch, true },
        { QUrl(QStringLiteral("ws://127.0.0.1:9/")), T::ResourceTypeWebSocket, true },
        { QUrl(QStringLiteral("http://127.0.0.1:9/w.js")), T::ResourceTypeWorker, true },
        { QUrl(QStringLiteral("http://127.0.0.1:9/pic.png")), T::ResourceTypeImage, false },
        { QUrl(QStringLiteral("http://127.0.0.1:9/s.css")), T::ResourceTypeStylesheet, false },
        { QUrl::fromLocalFile(allowed + QStringLiteral("/../") + QFileInfo(other).fileName() + QStringLiteral("/b.txt")), T::ResourceTypeXhr, true },
        { QUrl::fromLocalFile(other + QStringLiteral("/missing.txt")), T::ResourceTypeXhr, true },
        { QUrl(QStringLiteral("http://127.0.0.1:9/data.json")), T::ResourceTypeXhr, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(guard.refuses(c.url, c.type), c.refused) << c.url.toString().toStdString() << ' ' << c.type;
}

TEST(PageScheme, ServesAnOriginItsOwnFolderAndTheResourcesOnly)
{
    platform::PageScheme* scheme = platform::PageScheme::instance();
    const QString folder = temporaryFolder();
    const QString other = temporaryFolder();
    // `folder` gets a subfolder, a .git folder with a file, a hidden file, and a symbolic link to
    // a file of `other`.
    QDir().mkpath(folder + QStringLiteral("/sub"));
    QDir().mkpath(folder + QStringLiteral("/.git"));
    for (const QString& path : { folder + QStringLiteral("/a.png"), folder + QStringLiteral("/sub/b.css"),
             folder + QStringLiteral("/.git/config"), folder + QStringLiteral("/.hidden"), other + QStringLiteral("/c.txt") })
        writeFile(path, "x");
    ASSERT_TRUE(QFile::link(other + QStringLiteral("/c.txt"), folder + QStringLiteral("/link.txt")));
    // originOf gives a URL whose host stands for the folder; two folders get different hosts.
    const QString host = QUrl(scheme->originOf(folder)).host();
    const QString otherHost = QUrl(scheme->originOf(other)).host();
    ASSERT_FALSE(host.isEmpty());
    EXPECT_NE(host, otherHost);
    EXPECT_EQ(scheme->originOf(folder + QLatin1Char('/')), scheme->originOf(folder)) << "one origin per folder";
    // A bundled resource file; the cases expect it to be served to every host, even the unknown
    // "funknown".
    const QString prism = QDir(platform::resourcesDirectory()).absoluteFilePath(QStringLiteral("prismjs/prism.js"));
    ASSERT_TRUE(QFileInfo::exists(prism));
    struct Case {
        QString host;
        QString path;
        bool served;
    };
    // A host is served only existing regular files of its own folder. A ".." that stays inside is
    // fine; hidden files, anything under .git, a directory, a missing file, a path out of the
    // folder and a link pointing out are not.
    const Case cases[] = {
        { host, folder + QStringLiteral("/a.png"), true },
        { host, folder + QStringLiteral("/sub/b.css"), true },
        { host, folder + QStringLiteral("/sub/../a.png"), true },
        { host, folder + QStringLiteral("/.git/config"), false },
        { host, folder + QStringLiteral("/.hidden"), false },
        { host, folder + QStringLiteral("/missing.png"), false },
        { host, folder + QStringLiteral("/sub"), false },
        { host, other + QStringLiteral("/c.txt"), false },
        { host, folder + QStringLiteral("/../") + QFileInfo(other).fileName() + QStringLiteral("/c.txt"), false },
        { host, folder + QStringLiteral("/link.txt"), false },
        { host, prism, true },
        { otherHost, folder + QStringLiteral("/a.png"), false },
        { otherHost, other + QStringLiteral("/c.txt"), true },
        { otherHost, prism, true },
        { QStringLiteral("funknown"), prism, true },
        { QStringLiteral("funknown"), folder + QStringLiteral("/a.png"), false },
    };
    // servedFile returns an empty string for anything not served.
    for (const Case& c : cases)
        EXPECT_EQ(!scheme->servedFile(c.host, c.path).isEmpty(), c.served) << c.host.toStdString() << ' ' << c.path.toStdString();

    // a frame's page comes from an origin of its own, of the same folder, asked for by the page around it
    QUrl asked;
    asked.setScheme(QStringLiteral("pwpage"));
    asked.setHost(host);
    asked.setPath(folder + QStringLiteral("/a.png"));
    // frameAddress keeps the path but gives a new host on each call.
    const QUrl frame = scheme->frameAddress(asked);
    EXPECT_NE(frame.host(), host);
    EXPECT_NE(scheme->frameAddress(asked).host(), frame.host()) << "one origin per frame";
    EXPECT_EQ(frame.path(), asked.path());
    const auto originUrl = [](const QString& name) { return QUrl(QStringLiteral("pwpage://") + name); };
    // The page's origin and the frame's own origin may fetch the frame's file; another folder's
    // origin may not, and the frame's origin cannot fetch the page's address.
    EXPECT_FALSE(scheme->servedFileTo(originUrl(host), frame).isEmpty());
    EXPECT_FALSE(scheme->servedFileTo(originUrl(frame.host()), frame).isEmpty());
    EXPECT_TRUE(scheme->servedFileTo(originUrl(otherHost), frame).isEmpty());
    EXPECT_TRUE(scheme->servedFileTo(originUrl(frame.host()), asked).isEmpty()) << "a frame reads not the page around it";

    // addPage registers the HTML under `this` as owner. Its URL carries the folder's host, and
    // toFileUrl maps it back to the folder's file URL with a trailing '/'.
    const QUrl page = scheme->addPage(this, folder, "<p>x</p>");
    EXPECT_EQ(page.host(), host);
    EXPECT_EQ(platform::PageScheme::toFileUrl(page), QUrl::fromLocalFile(folder + QLatin1Char('/')));
    QUrl linked = QUrl::fromLocalFile(folder + QStringLiteral("/sub/b.css"));
    linked.setFragment(QStringLiteral("x"));
    // A relative link resolved against the page keeps its fragment through toFileUrl:
    // "sub/b.css#x" becomes the file URL of sub/b.css with fragment "x".
    EXPECT_EQ(platform::PageScheme::toFileUrl(page.resolved(QUrl(QStringLiteral("sub/b.css#x")))), linked);
    // Drops the pages registered under `this`.
    scheme->removePages(this);

    const QString origin = QStringLiteral("pwpage://fhost");
    const std::pair<const char*, const char*> rewrites[] = {
        { "<img src=\"file:///a/b.png\">", "<img src=\"pwpage://fhost/a/b.png\">" },
        { "<link HREF='file://localhost/x.css'>", "<link HREF='pwpage://fhost/x.css'>" },
        { "<p style=\"background: url( file:///p.png)\">", "<p style=\"background: url( pwpage://fhost/p.png)\">" },
        { "<script src=file:///s.js></script>", "<script src=pwpage://fhost/s.js></script>" },
        { "<a href=\"file://server/share\">", "<a href=\"file://server/share\">" },
        { "<p>see file:///etc/hosts</p>", "<p>see file:///etc/hosts</p>" },
        { "<img SRC='FiLe:///c.png'>", "<img SRC='pwpage://fhost/c.png'>" },
        { "src=file:///d.png: a: b:", "src=pwpage://fhost/d.png: a: b:" },
        { "file:", "file:" },
        { "", "" },
    };
    for (const auto& [from, to] : rewrites)
        EXPECT_EQ(platform::PageScheme::withPageAddresses(QString::fromUtf8(from), origin), QString::fromUtf8(to));
}

namespace {

// The status line and body of what the server answers `head` with.
std::pair<QByteArray, QByteArray> ask(quint16 port, const QByteArray& head)
{
    // Connects to the loopback port and writes the raw request as given.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(head);
    QByteArray reply;
    // Reads until the server closes the connection, so the reply is complete only once the server
    // closes after answering.
    waitUntil([&] {
        reply += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    reply += socket.readAll();
    // The status line is everything before the first CRLF; the body is everything after the first
    // blank line, or empty if there is none.
    const qsizetype end = reply.indexOf("\r\n\r\n");
    return { reply.left(reply.indexOf("\r\n")), end < 0 ? QByteArray() : reply.mid(end + 4) };
}

} // namespace

// A long line of images in a document names the same file thousands of times in each update
// of its preview: the file is looked up once, and the page may show it and the others.
TEST(PageScheme, AFileNamedThousandsOfTimesIsLookedUpOnce)
{
    platform::PageScheme* scheme = platform::PageScheme::instance();
    const QString folder = temporaryFolder();
    for (const QString& path : { folder + QStringLiteral("/b.png"), folder + QStringLiteral("/c.png") })
        writeFile(path, "x");
    // 5000 double-quoted copies of b.png, then one single-quoted c.png and one " b.png" with a
    // leading space.
    const QString html = QStringLiteral("<p>") + QStringLiteral("<img src=\"b.png\" alt=\"a\"> ").repeated(5000)
        + QStringLiteral("<img src='c.png'> <img src=\" b.png\"></p>");
    // shownFilesIn keeps each canonical path once, so the 5002 references give 2 entries.
    const platform::PageScheme::ShownFiles files = platform::PageScheme::shownFilesIn(html, folder);
    const QString b = QFileInfo(folder + QStringLiteral("/b.png")).canonicalFilePath();
    const QString c = QFileInfo(folder + QStringLiteral("/c.png")).canonicalFilePath();
    EXPECT_EQ(files.paths.count(b), 1) << "named as written and with a space before it";
    EXPECT_EQ(files.paths.count(c), 1);
    EXPECT_EQ(files.paths.size(), 2);

    // addShownFiles records the files under the folder's origin, and isShownTo confirms both.
    scheme->addShownFiles(html, folder);
    const QString host = QUrl(scheme->originOf(folder)).host();
    EXPECT_TRUE(scheme->isShownTo(host, b));
    EXPECT_TRUE(scheme->isShownTo(host, c));
}

TEST(StyleSheetServer, AnswersOnlyTheEnginesRequestsForLinkedSheetsImagesAndFontsOfAnOriginsFiles)
{
    platform::PageScheme* scheme = platform::PageScheme::instance();
    platform::StyleSheetServer* server = platform::StyleSheetServer::instance();
    ASSERT_TRUE(server->isListening());
    const QString folder = temporaryFolder();
    const QString other = temporaryFolder();
    // A hidden folder, so that a linked sheet inside it can be refused.
    QDir().mkpath(folder + QStringLiteral("/.hidden"));
    // Every file holds "x{}", the body a served request must return.
    for (const QString& path : { folder + QStringLiteral("/a.css"), folder + QStringLiteral("/a.png"), folder + QStringLiteral("/a.txt"),
             folder + QStringLiteral("/a.woff2"), folder + QStringLiteral("/unlinked.css"), folder + QStringLiteral("/.hidden/b.css"),
             other + QStringLiteral("/c.css") })
        writeFile(path, "x{}");
    // The call below records what the folder's page links: a.css, large.css (written only at the
    // end of the test), .hidden/b.css, and c.css by absolute path in the other folder.
    const QString host = QUrl(scheme->originOf(folder)).host();
    // what a page of the folder links
    scheme->addShownFiles(QStringLiteral("<link rel=\"stylesheet\" href=\"a.css\"><link rel=stylesheet href=large.css>"
                                         "<link rel=\"stylesheet\" href=\".hidden/b.css\"><link rel=\"stylesheet\" href=\"%1\">")
                              .arg(other + QStringLiteral("/c.css")),
        folder);
    QUrl page;
    page.setScheme(QStringLiteral("pwpage"));
    page.setHost(host);
    page.setPath(folder + QStringLiteral("/a.css"));
    // addressOf maps the pwpage URL to http on the server's port at host + ".localhost", with the
    // same path.
    const QUrl address = server->addressOf(page);
    EXPECT_EQ(address.host(), host + QStringLiteral(".localhost"));
    EXPECT_EQ(address.path(), page.path());
    EXPECT_EQ(address.scheme(), QStringLiteral("http"));

    struct Case {
        const char* method;
        QString host;
        QString path;
        const char* destination;
        bool served;
    };
    const QString named = host + QStringLiteral(".localhost");
    // A request is served only if it is a GET to the origin's ".localhost" host, for a linked,
    // non-hidden file of the folder, with a Sec-Fetch-Dest that fits the file (style for .css,
    // image for .png, font for .woff2). A missing, "empty", "script" or "iframe" destination is
    // refused, and so are the bare loopback address and an unknown origin name.
    const Case cases[] = {
        { "GET", named, folder + QStringLiteral("/a.css"), "style", true },
        { "GET", named, folder + QStringLiteral("/a.png"), "image", true },
        { "GET", named, folder + QStringLiteral("/a.woff2"), "font", true },
        { "GET", named, folder + QStringLiteral("/a.txt"), "font", false }, // no font
        { "GET", named, folder + QStringLiteral("/unlinked.css"), "style", false }, // no page links it
        { "GET", named, folder + QStringLiteral("/a.css"), "script", false },
        { "GET", named, folder + QStringLiteral("/a.css"), "empty", false },
        { "GET", named, folder + QStringLiteral("/a.css"), nullptr, false },
        { "GET", named, folder + QStringLiteral("/a.css"), "iframe", false },
        { "GET", named, folder + QStringLiteral("/a.txt"), "style", false },
        { "GET", named, folder + QStringLiteral("/a.css"), "image", false },
        { "GET", named, folder + QStringLiteral("/.hidden/b.css"), "style", false },
        { "GET", named, other + QStringLiteral("/c.css"), "style", false },
        { "GET", QStringLiteral("127.0.0.1"), folder + QStringLiteral("/a.css"), "style", false },
        { "GET", QStringLiteral("fnotanorigin.localhost"), folder + QStringLiteral("/a.css"), "style", false },
        { "POST", named, folder + QStringLiteral("/a.css"), "style", false },
    };
    for (const Case& c : cases) {
        // The path is percent-encoded with '/' kept, and the Host header carries the port; a null
        // destination leaves out Sec-Fetch-Dest.
        QByteArray head = QByteArray(c.method) + ' ' + QUrl::toPercentEncoding(c.path, "/") + " HTTP/1.1\r\nHost: " + c.host.toLatin1() + ':'
            + QByteArray::number(address.port()) + "\r\n";
        if (c.destination)
            head += QByteArray("Sec-Fetch-Dest: ") + c.destination + "\r\n";
        head += platform::StyleSheetServer::keyHeader() + ": " + server->key() + "\r\n"; // as the request filter marks the engine's
        const auto [status, body] = ask(static_cast<quint16>(address.port()), head + "\r\n");
        // The 200 status and the exact "x{}" body are expected together.
        EXPECT_EQ(status.startsWith("HTTP/1.1 200"), c.served) << c.path.toStdString() << ' ' << (c.destination ? c.destination : "-") << ' ' << status.toStdString();
        EXPECT_EQ(body == "x{}", c.served) << c.path.toStdString();
    }
    // a sheet of many megabytes arrives whole
    const QByteArray large = QByteArray(".a { color: red }\n").repeated(200000);
    writeFile(folder + QStringLiteral("/large.css"), large);
    const auto [status, body] = ask(static_cast<quint16>(address.port()),
        "GET " + QUrl::toPercentEncoding(folder + QStringLiteral("/large.css"), "/") + " HTTP/1.1\r\nHost: " + named.toLatin1()
            + "\r\nSec-Fetch-Dest: style\r\n" + platform::StyleSheetServer::keyHeader() + ": " + server->key() + "\r\n\r\n");
    EXPECT_TRUE(status.startsWith("HTTP/1.1 200")) << status.toStdString();
    // The body is compared to every byte, not only its start.
    EXPECT_TRUE(body == large) << body.size();
}

TEST_F(WebViewTest, MathJaxAndPrismStillTypesetAndHighlight)
{
    // The three preview options are switched on, and the MathJax address is removed before
    // rendering.
    auto& defaults = platform::UserDefaults::standard();
    defaults.setValue(CorePrefs::PREVIEW_ENABLE_PRISM, true);
    defaults.setValue(CorePrefs::PREVIEW_ENABLE_MATHJAX, true);
    defaults.setValue(CorePrefs::PREVIEW_ENABLE_GFM, true);
    defaults.removeObject(CorePrefs::PREVIEW_MATHJAX_URL);
    // The rendered page comes back in r.markdown and is loaded as HTML.
    const RenderingResult r = MarkdownFormatter::formatForPreview(
        QStringLiteral("# Code\n\n$$E = mc^2$$\n\n```python\ndef answer():\n    return 42\n```\n"), std::nullopt, QStringLiteral("t"));
    ASSERT_TRUE(loadHtml(r.markdown, folderUrl(temporaryFolder())));
    // Prism ran and tokenised the python block.
    EXPECT_TRUE(waitFor(QStringLiteral("typeof Prism !== 'undefined' && document.querySelectorAll('code.language-python .token.keyword').length > 0")));
    // MathJax is given a longer wait, 40000, than the default.
    EXPECT_TRUE(waitFor(QStringLiteral("typeof MathJax !== 'undefined' && "
                                       "document.querySelectorAll('.MathJax_Display, .MathJax_SVG_Display, .MJXc-display').length > 0"),
        40000));
}

TEST_F(WebViewTest, PrintsToPdf)
{
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body><h1>Printed</h1></body></html>")));
    const QString path = temporaryFolder() + QStringLiteral("/out.pdf");
    bool done = false, ok = false;
    // The callback sets `done`, and sets `ok` to its success flag.
    view->printToPdf(path, [&](bool success) {
        done = true;
        ok = success;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }, 120000));
    EXPECT_TRUE(ok);
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file starts with "%PDF".
    EXPECT_EQ(pdf.read(4), QByteArray("%PDF"));
}
