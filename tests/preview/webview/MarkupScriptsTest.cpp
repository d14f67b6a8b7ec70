// Whether a document's markup may run scripts of its own decides what the view says of a page
// that stopped answering.
#include "platform/web/MarkupScripts.h"

#include <gtest/gtest.h>

using penwick::platform::markupMayRunScripts;

TEST(MarkupScripts, TellsMarkupThatMayRunScriptsFromMarkupThatRunsNone)
{
    // The false cases put script-like words in text, in code and in an attribute value ("on="
    // inside alt), so a test that matched words alone would fail them. Tag names match in either
    // case, as <SCRIPT> shows. Frames and objects count as able to run scripts, and empty markup
    // runs none.
    const struct {
        const char* markup;
        bool scripts;
    } cases[] = {
        { "", false },
        { "<h1 id=\"title\">Title</h1>\n<p>Plain <em>text</em>, <a href=\"https://example.org/\">a link</a>, <img src=\"a.png\" alt=\"on=\"></p>", false },
        { "<p>Words about javascript and scripts, online = offline</p><pre><code>if (a) { while (true) {} }</code></pre>", false },
        { "<p>one</p><script>while (true) {}</script>", true },
        { "<SCRIPT src=\"x.js\"></SCRIPT>", true },
        { "<img src=\"x\" onerror=\"while(1){}\">", true },
        { "<svg><rect onclick='x()'/></svg>", true },
        { "<a href=\"javascript:void(0)\">a</a>", true },
        { "<iframe src=\"other.html\"></iframe>", true },
        { "<object data=\"x.svg\"></object>", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(markupMayRunScripts(QString::fromUtf8(c.markup)), c.scripts);
    }
}
