#pragma once

#include "platform/web/EndTagIndex.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace penwick::platform {

// What the walk needs to know of an element's name, found once per name.
struct TagName {
    QString name; // lower-cased
    int id = 0;
    bool isVoid = false;
    bool rawText = false; // its content is text up to its own end tag
    bool formatting = false; // reopened by the parser after an end tag further out ends it
    bool special = false; // treated by rules of its own
    bool marker = false; // its end drops the formatting elements opened inside it from the parser's list
    bool endsBlock = false; // its end tag ends the elements inside it with it
    bool stopsBlockEnd = false; // such an end tag does not look for its element past it
    bool heading = false;
    bool endsOnlyAtEndTag = false; // a later start tag never ends it
    bool foreign = false; // <svg> or <math>
    bool plaintext = false;
    bool leavesBody = false; // an end tag of it with nothing to end does more than drop
    mutable qsizetype lastEndTag = -2; // where the last end tag of the name comes (-2: not looked for)
};

// The names of one markup, each known once.
class TagNames {
public:
    // The name that `name` is, lower-cased.
    const TagName& find(QStringView name);

private:
    std::deque<TagName> m_names; // where they stay while the walk runs
    std::unordered_map<std::u16string_view, const TagName*> m_byName;
};

struct OpenElement {
    const TagName* tag = nullptr;
    qsizetype at = 0; // where its start tag is
    qsizetype special = -1; // the index of the innermost special element open at or below it
    qsizetype sameBelow = -1; // the index of the next element of its name open below it
    // The last place where an end tag of its name or of one below it comes (-2: not yet looked for).
    qsizetype lastEndTag = -2;
};

// The parser's state as far as pieces need it, walked one tag (or comment) at a time. What the
// steps ask of the elements open (the innermost of a name, a heading, a special element above
// another one) is kept beside them, so that no step goes through all of them.
struct TagWalk {
    enum class Step {
        Failed, // markup that is left whole
        Closed, // an element, comment or end tag, after which nothing may be open
        Opened,
        Ignored, // text, or an end tag the parser drops inside an element
    };

    TagWalk(const QString& html, TagNames& names, qsizetype from)
        : html(&html)
        , names(&names)
        , i(from)
    {
    }

    // Takes the tag or comment at `lt` (a "<"); `i` goes past it.
    Step take(qsizetype lt);

    bool openEndOnlyAtEndTags() const { return m_endedOtherwise == 0; }
    // The names of the elements open, innermost first; none stays open.
    QStringList takeOpen();
    // The end tags of the formatting elements to reopen, innermost first, which are then forgotten.
    QString takeReopened();
    void forgetReopened();

    const QString* html;
    TagNames* names;
    qsizetype i;
    std::vector<OpenElement> open;
    // The characters and open elements the walk has gone through: the work it did, counted so
    // that how the cost grows with the markup can be checked on any machine.
    qint64 steps = 0;
    // Where set, an element an end tag ends is marked there at the place of its start tag.
    std::vector<bool>* ended = nullptr;

private:
    Step takeEndTag();
    Step strayEndTag(const TagName& tag);
    Step takeStartTag();
    void push(const TagName& tag, qsizetype at);
    void popFrom(qsizetype index);

    std::unordered_map<int, qsizetype> m_innermost; // by name: the index of the innermost element open
    qsizetype m_headings = 0;
    qsizetype m_endedOtherwise = 0; // elements open that a later start tag (not only an end tag) ends
    // Formatting elements that an end tag further out ended in the current piece: the parser
    // would reopen them after it.
    std::vector<const TagName*> m_reopened;
    std::unordered_set<int> m_reopenedNames;
    int m_foreign = 0; // depth inside <svg> or <math>, where "/>" closes an element
};

// Tells whether the elements open at a line's end stay open to the end of the markup. One
// walk runs ahead of the split, without ending pieces, and marks each element an end tag
// ends, so that the markup is walked ahead once in all, not again from every line: walked
// ahead from any later place of the split, the markup would take the same steps (the
// elements left open for good before are never ended, and the formatting elements to reopen
// are those of the piece, as the walk ahead forgets them where the split ends a piece).
class OpenElementsAhead {
public:
    explicit OpenElementsAhead(const QString& html)
        : m_html(html)
    {
    }

    // Whether the innermost element open in `walk` (the split, at a line's end) stays open to
    // the end of the markup (then so do the others); nothing when the markup after is left whole.
    std::optional<bool> staysOpen(TagWalk& walk);
    // The split left the elements open at a line's end out of its pieces, and the walk ahead,
    // unless it has gone to the end, does not know what follows from that.
    void leftOpenForGood();
    // The work done ahead so far, counted as TagWalk counts its own.
    qint64 steps() const;

private:
    // The last place where an end tag of a name open in `walk` comes.
    qsizetype lastEndTagOpen(TagWalk& walk);

    const QString& m_html;
    std::optional<TagWalk> m_ahead;
    bool m_done = false; // the walk ahead has gone to the end of the markup
    std::vector<bool> m_ended;
    std::optional<EndTagIndex> m_endTags;
    qint64 m_steps = 0; // besides the current walk ahead's own
};

} // namespace penwick::platform
