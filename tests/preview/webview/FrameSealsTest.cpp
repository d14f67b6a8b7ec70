// Where the program's seals go in a page's markup: right after each frame the markup names,
// wherever the engine's tokenizer ends it, and nowhere the page's own text would change.
#include "platform/web/FrameSeals.h"

#include <gtest/gtest.h>

using namespace penwick::platform;

namespace {

// `html` with "@" for each seal.
QString sealsOf(const QString& html)
{
    QString out = withFrameSeals(html);
    out.replace(QStringLiteral("<script>window.__penwickSealFrames&&__penwickSealFrames()</script>"), QStringLiteral("@"));
    return out;
}

} // namespace

TEST(FrameSealsTest, ASealFollowsEveryFrameTheMarkupNamesAndNothingElse)
{
    struct Case {
        const char* html;
        const char* sealed;
    };
    const Case cases[] {
        { "<p>no frame</p><script>x()</script>", "<p>no frame</p><script>x()</script>" },
        { "<iframe srcdoc=\"a\"></iframe><script>x()</script>", "<iframe srcdoc=\"a\"></iframe>@<script>x()</script>" },
        { "<IFRAME src=x.html>text <b></IFRAME ><p>", "<IFRAME src=x.html>text <b></IFRAME >@<p>" },
        { "<iframe title='a>b' src=x></iframe>", "<iframe title='a>b' src=x></iframe>@" },
        { "<object data=x.html><p>fallback</p></object><embed src=y>", "<object data=x.html>@<p>fallback</p></object>@<embed src=y>@" },
        { "<!--<iframe></iframe>--><iframe></iframe>", "<!--<iframe></iframe>--><iframe></iframe>@" },
        { "<script>'<iframe></iframe>'</script><textarea><iframe></iframe></textarea>",
            "<script>'<iframe></iframe>'</script><textarea><iframe></iframe></textarea>" },
        { "<template shadowroot=open><iframe></iframe></template>", "<template shadowroot=open><iframe></iframe>@</template>@" },
        { "<select><style></select><iframe></iframe>", "<select><style></select><iframe></iframe>@" },
        { "<svg><style><iframe></iframe></style></svg>", "<svg><style><iframe>@</iframe>@</style></svg>" },
        { "<svg><foreignObject><iframe><b></iframe></foreignObject></svg>", "<svg><foreignObject><iframe><b></iframe>@</foreignObject></svg>" },
        { "<svg><p><iframe><b></iframe>", "<svg><p><iframe><b></iframe>@" },
        { "<svg><desc></desc></svg><script>'<iframe></iframe>'</script>", "<svg><desc></desc></svg><script>'<iframe></iframe>'</script>" },
        { "<math><mi><svg><foreignObject></foreignObject></svg></mi></math><style><iframe></iframe></style>",
            "<math><mi><svg><foreignObject></foreignObject></svg></mi></math><style><iframe></iframe></style>" },
        // a srcdoc's own frames, at any depth, written so that they mean the same in the attribute
        { "<iframe srcdoc=\"<iframe></iframe><p>\"></iframe>",
            "<iframe srcdoc=\"<iframe></iframe>&#60;script&#62;window.__penwickSealFrames&#38;&#38;"
            "__penwickSealFrames()&#60;&#47;script&#62;<p>\"></iframe>@" },
        { "<iframe srcdoc=&lt;iframe&gt;&lt;/iframe&gt;></iframe>",
            "<iframe srcdoc=&lt;iframe&gt;&lt;/iframe&gt;&#60;script&#62;window.__penwickSealFrames&#38;&#38;"
            "__penwickSealFrames()&#60;&#47;script&#62;></iframe>@" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(sealsOf(QString::fromUtf8(c.html)), QString::fromUtf8(c.sealed)) << c.html;
    // bytes in another encoding stay as they are
    const QByteArray latin = "<p>\xE9t\xE9</p><iframe></iframe>";
    EXPECT_EQ(withFrameSeals(latin), latin + withFrameSeals(QStringLiteral("<iframe></iframe>")).mid(17).toLatin1());
}
