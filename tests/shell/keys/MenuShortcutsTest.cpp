// Every key of a document window's menus, typed on a real X keyboard (XTest on the program's
// own X server) into a window whose editor has the focus: each key belongs to one command only,
// and each reaches its command.
#include "X11TestClient.h"
#include "XvfbServer.h"
#include "common/EditorFontSize.h"
#include "shell/MainWindowLayout.h"
#include "shell/TVXAppDelegate.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXTextEditorViewController.h"
#include "platform/text/TextView.h"
#include "platform/text/UndoManager.h"
#include "TextEditor/TextEditorView.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QShortcut>
#include <QShortcutEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace penwick;

namespace {

// One owner of keys in the window: a menu item, or a shortcut of the window's own.
struct KeyHolder {
    // The owner is the object the event filter goes on: a menu item, a menu-title action or a
    // QShortcut.
    QObject* owner = nullptr;
    QString where; // "Edit › Copy HTML"
    QList<QKeySequence> keys;
    bool mnemonic = false; // Alt+letter of a menu title: the bar's own, not typed here
};

// Every '&' is removed, so "&Edit" becomes "Edit".
QString plainTitle(QString title)
{
    return title.remove(QLatin1Char('&'));
}

// Submenus are walked recursively and never become holders themselves. `seen` keeps an action that
// appears in several menus from being listed twice; a second entry would clash with itself.
void collectMenu(QMenu* menu, const QString& path, QList<KeyHolder>& holders, QSet<QObject*>& seen)
{
    for (QAction* action : menu->actions()) {
        const QString where = path + QStringLiteral(" › ") + plainTitle(action->text());
        if (action->menu())
            collectMenu(action->menu(), where, holders, seen);
        else if (!action->shortcuts().isEmpty() && !seen.contains(action)) {
            seen.insert(action);
            holders.append({ action, where, action->shortcuts() });
        }
    }
}

// Everything in the window that holds a key: the menu bar's items (submenus too), the
// mnemonics of its titles, and actions or shortcuts put on the window's widgets.
QList<KeyHolder> keyHolders(QMainWindow* window)
{
    QList<KeyHolder> holders;
    QSet<QObject*> seen;
    for (QAction* top : window->menuBar()->actions()) {
        if (!top->menu())
            continue;
        // The mnemonic is the letter after the first '&', upper-cased and paired with Alt, so
        // "&File" holds Alt+F. A title that ends in '&' has no mnemonic.
        const QString title = top->text();
        const qsizetype amp = title.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < title.size())
            holders.append({ top, plainTitle(title) + QStringLiteral(" (menu title)"),
                { QKeySequence(Qt::ALT | Qt::Key(title.at(amp + 1).toUpper().unicode())) }, true });
        collectMenu(top->menu(), plainTitle(title), holders, seen);
    }
    // findChildren does not include the window itself, so it is added at the front.
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        // Widgets of other windows (the external preview) hold keys of their own window.
        if (qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget) || widget->window() != window)
            continue;
        for (QAction* action : widget->actions()) {
            if (!action->shortcuts().isEmpty() && !seen.contains(action)) {
                seen.insert(action);
                holders.append({ action, QStringLiteral("%1 (action on %2)").arg(action->text(), widget->metaObject()->className()),
                    action->shortcuts() });
            }
        }
    }
    // Only shortcuts with a key and a parent widget inside this window are counted. All of their
    // keys are listed, not just the first.
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        auto* owner = qobject_cast<QWidget*>(shortcut->parent());
        if (!shortcut->key().isEmpty() && owner && owner->window() == window)
            holders.append({ shortcut, QStringLiteral("shortcut on the window"), shortcut->keys() });
    }
    return holders;
}

// Takes the shortcut events of the holders (so that nothing runs) and notes who got one.
class ShortcutRecorder : public QObject {
public:
    // Returning true consumes the shortcut event, so no command runs while keys are typed. The
    // receiver and whether Qt marked the key ambiguous are recorded.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        received.append({ watched, static_cast<QShortcutEvent*>(event)->isAmbiguous() });
        return true;
    }
    struct Receipt {
        QObject* owner;
        bool ambiguous;
    };
    QList<Receipt> received;
};

// The edit commands the focused text view answers itself, with the same effect as the item.
const QStringList kTextViewCommands { QStringLiteral("Edit › Undo"), QStringLiteral("Edit › Redo"),
    QStringLiteral("Edit › Cut"), QStringLiteral("Edit › Copy"), QStringLiteral("Edit › Paste"),
    QStringLiteral("Edit › Select All"), QStringLiteral("Edit › Find…") };

// In Qt, a widget that accepts a ShortcutOverride keeps the key for itself, and shortcut matching
// never sees it. The event starts ignored so that only the widget can accept it. Only the one
// combination passed in is tried.
bool textViewTakesKey(QWidget* focus, QKeyCombination combination)
{
    QKeyEvent override(QEvent::ShortcutOverride, combination.key(), combination.keyboardModifiers());
    override.ignore();
    QApplication::sendEvent(focus, &override);
    return override.isAccepted();
}

class MenuShortcuts : public ::testing::Test {
protected:
    // The editor factory is installed once, before the first test of the suite opens a window.
    static void SetUpTestSuite() { TVXTextEditorViewController::installAsEditorFactory(); }

    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        delegate.setWindowFactory([this] { return MainWindowLayout::makeDocumentWindow(&delegate); });
        delegate.applicationWillFinishLaunching({ QStringLiteral("Penwick") });
        const QString path = test::temporaryFolder() + QStringLiteral("/keys.md");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Keys\n\nSome text.\n");
        file.close();
        // Opening a markdown file is what makes the single document window the tests type into.
        delegate.openPaths({ path });
        ASSERT_EQ(delegate.windowControllers().size(), 1);
        controller = delegate.windowControllers().first();
        controller->window()->setGeometry(40, 40, 1100, 720);
        controller->showWindow();
        // XTest keys go to the active window, so the test waits for the document window to become
        // active.
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == controller->window(); }));
        editor = controller->getActiveEditorTextView();
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        // Focus may rest on a child of the editor, so any descendant counts.
        ASSERT_TRUE(test::waitUntil([&] { QWidget* focus = QApplication::focusWidget();
            return focus && (focus == editor || editor->isAncestorOf(focus)); }));
    }

    TVXDocumentController documents;
    // Members are built in declaration order, so `documents` exists before it is passed to the
    // delegate.
    TVXAppDelegate delegate { &documents };
    TVXDocumentWindowController* controller = nullptr;
    platform::TextView* editor = nullptr;
};

} // namespace

TEST_F(MenuShortcuts, NoKeyIsHeldByTwoCommands)
{
    const QList<KeyHolder> holders = keyHolders(controller->window());
    ASSERT_GT(holders.size(), 30) << "the menus were not found";
    QStringList clashes;
    // Each pair of holders is compared once (j > i), and a clash is reported once for each shared
    // sequence. Mnemonics take part too, so an Alt+letter item clashes with a menu title that uses
    // the same letter.
    for (qsizetype i = 0; i < holders.size(); ++i) {
        for (qsizetype j = i + 1; j < holders.size(); ++j) {
            for (const QKeySequence& keys : holders[i].keys) {
                if (holders[j].keys.contains(keys))
                    clashes << QStringLiteral("%1 is held by %2 and by %3")
                                   .arg(keys.toString(QKeySequence::PortableText), holders[i].where, holders[j].where);
            }
        }
    }
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MenuShortcuts, EveryKeyTypedOnAnX11KeyboardReachesItsCommand)
{
    const QList<KeyHolder> holders = keyHolders(controller->window());
    ShortcutRecorder recorder;
    // A filter on every owner catches each shortcut event before it can run a command.
    for (const KeyHolder& holder : holders)
        holder.owner->installEventFilter(&recorder);
    // Typed after each key: when it has arrived, so has everything typed before it. Not with
    // Ctrl+Alt: on an X11 keyboard Ctrl+Alt+F12 is the key that switches to the twelfth
    // console, which the toolkit matches against shortcuts only now and then.
    const QKeySequence sentinelKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_F12);
    for (const KeyHolder& holder : holders)
        ASSERT_FALSE(holder.keys.contains(sentinelKeys)) << "the test's own key is taken by " << holder.where.toStdString();
    // ApplicationShortcut lets the sentinel fire wherever the focus has moved.
    QShortcut sentinel(sentinelKeys, controller->window());
    sentinel.setContext(Qt::ApplicationShortcut);
    int sentinels = 0;
    QObject::connect(&sentinel, &QShortcut::activated, [&] { ++sentinels; });

    test::X11TestClient keyboard;
    ASSERT_TRUE(keyboard.isConnected());
    QStringList faults;
    int typed = 0;
    for (const KeyHolder& holder : holders) {
        if (holder.mnemonic)
            continue;
        for (const QKeySequence& keys : holder.keys) {
            const QString name = keys.toString(QKeySequence::NativeText);
            // Receipts from the previous key are cleared, so each key is judged only by what it
            // produced.
            recorder.received.clear();
            bool typeable = true;
            // A sequence is typed chord by chord, stopping at the first chord no X11 key can
            // produce.
            for (int k = 0; k < keys.count() && typeable; ++k)
                typeable = keyboard.typeCombination(keys[k]);
            if (!typeable) {
                faults << QStringLiteral("%1 (%2): no key of an X11 keyboard gives it").arg(name, holder.where);
                continue;
            }
            ++typed;
            const int before = sentinels;
            // Events arrive in order, so once the sentinel has fired, every event from the key
            // typed before it has been delivered too.
            ASSERT_TRUE(keyboard.typeCombination(sentinelKeys[0]));
            ASSERT_TRUE(test::waitUntil([&] { return sentinels > before; })) << "typed keys stopped arriving after " << name.toStdString();
            ASSERT_EQ(QApplication::activeWindow(), controller->window()) << name.toStdString() << " left the window";
            // A key reaches its command only when exactly one event arrives, and it arrives at
            // this holder's own owner.
            const bool reached = recorder.received.size() == 1 && recorder.received.first().owner == holder.owner;
            if (reached && !recorder.received.first().ambiguous)
                continue;
            if (reached) {
                faults << QStringLiteral("%1 (%2): ambiguous, so it does nothing").arg(name, holder.where);
                continue;
            }
            // An edit key that arrives nowhere still passes if the focused text view claims it.
            // That view does the same command itself.
            if (recorder.received.isEmpty() && kTextViewCommands.contains(holder.where)
                && textViewTakesKey(QApplication::focusWidget(), keys[0]))
                continue; // the text view does the same command itself
            // Receipts are mapped back to holders by owner, to report which command took the key
            // instead.
            QStringList others;
            for (const auto& receipt : recorder.received) {
                for (const KeyHolder& other : holders) {
                    if (other.owner == receipt.owner)
                        others << other.where;
                }
            }
            faults << QStringLiteral("%1 (%2): does not arrive; %3")
                          .arg(name, holder.where,
                              others.isEmpty() ? QStringLiteral("nothing got it") : QStringLiteral("went to ") + others.join(QStringLiteral(", ")));
        }
    }
    // More than thirty keys must actually be typed, so finding too few holders cannot pass.
    EXPECT_GT(typed, 30);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MenuShortcuts, ZoomInAnswersCtrlEqualsAsWellAsCtrlPlus)
{
    test::X11TestClient keyboard;
    // Zooming starts from the actual size, and each key press must raise the stored size by
    // exactly 1.0 within 60000 ms.
    EditorFontSize::store(EditorFontSize::ActualSize);
    const struct {
        const char* typed;
        QKeyCombination keys;
    } presses[] = {
        { "Ctrl+=", Qt::CTRL | Qt::Key_Equal },
        { "Ctrl+Shift+= (Ctrl++)", Qt::CTRL | Qt::Key_Plus },
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.typed);
        const double before = EditorFontSize::stored();
        ASSERT_TRUE(keyboard.typeCombination(press.keys));
        EXPECT_TRUE(test::waitUntil([&] { return EditorFontSize::stored() == before + 1.0; }, 60000));
    }
    // The stored size is put back, since the tests share it.
    EditorFontSize::store(EditorFontSize::ActualSize);
}

TEST_F(MenuShortcuts, RedoAnswersCtrlYAsWellAsCtrlShiftZ)
{
    test::X11TestClient keyboard;
    const struct {
        const char* typed;
        QKeyCombination keys;
    } presses[] = {
        { "Ctrl+Shift+Z", Qt::CTRL | Qt::SHIFT | Qt::Key_Z },
        { "Ctrl+Y", Qt::CTRL | Qt::Key_Y },
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.typed);
        // Each round types text at the start, undoes it, and then expects the key to bring the
        // typed text back.
        const QString before = editor->string();
        editor->setSelectedRange(platform::TextRange(0, 0));
        editor->insertText(QStringLiteral("redone "));
        const QString typed = editor->string();
        ASSERT_NE(typed, before);
        editor->undo();
        ASSERT_EQ(editor->string(), before);
        ASSERT_TRUE(keyboard.typeCombination(press.keys));
        EXPECT_TRUE(test::waitUntil([&] { return editor->string() == typed; }, 60000));
    }
}

// The line commands are Edit menu items, and their keys typed on the keyboard edit the text.
TEST_F(MenuShortcuts, TheLineCommandsAreEditItemsAndTheirKeysMoveAndCopyLines)
{
    // Offset 5 is the 'w' of "two". Each expected text follows from the one before: the line moves
    // up, then back down, then is duplicated.
    editor->setString(QStringLiteral("one\ntwo\nthree\n"));
    editor->setSelectedRange(platform::TextRange(5, 0)); // in "two"
    test::X11TestClient keyboard;
    const struct {
        const char* title;
        const char* after;
    } commands[] = {
        { "Move Line Up", "two\none\nthree\n" },
        { "Move Line Down", "one\ntwo\nthree\n" },
        { "Duplicate Line", "one\ntwo\ntwo\nthree\n" },
    };
    QMenu* edit = nullptr;
    for (QAction* top : controller->window()->menuBar()->actions()) {
        if (top->menu() && plainTitle(top->text()) == QLatin1String("Edit"))
            edit = top->menu();
    }
    ASSERT_NE(edit, nullptr);
    for (const auto& command : commands) {
        SCOPED_TRACE(command.title);
        QAction* item = nullptr;
        // Items are matched by exact text. If two items had the same text, the last one would be
        // used.
        for (QAction* action : edit->actions()) {
            if (action->text() == QLatin1String(command.title))
                item = action;
        }
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->shortcut().isEmpty());
        // Only the first chord of the item's key is typed.
        ASSERT_TRUE(keyboard.typeCombination(item->shortcut()[0]));
        EXPECT_TRUE(test::waitUntil([&] { return editor->string() == QLatin1String(command.after); }, 60000))
            << editor->string().toStdString();
    }
    // Each is one step to undo.
    editor->undo();
    EXPECT_EQ(editor->string(), QStringLiteral("one\ntwo\nthree\n"));
}

// Edit > Undo and Redo name the step they take back or make again.
TEST_F(MenuShortcuts, UndoAndRedoNameTheirStep)
{
    QMenu* edit = nullptr;
    for (QAction* top : controller->window()->menuBar()->actions()) {
        if (top->menu() && plainTitle(top->text()) == QLatin1String("Edit"))
            edit = top->menu();
    }
    ASSERT_NE(edit, nullptr);
    // The items by their keys, whatever they read.
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    for (QAction* action : edit->actions()) {
        // Items are found by their keys, because their titles change with the undo step: Undo by
        // the standard Undo key, and Redo by the text view's full list of redo keys.
        if (action->shortcut() == QKeySequence(QKeySequence::Undo))
            undo = action;
        else if (action->shortcuts() == platform::TextView::redoKeys())
            redo = action;
    }
    ASSERT_TRUE(undo && redo);
    // The titles as the menu shows them, opened over the window.
    const auto shown = [&] {
        edit->popup(controller->window()->mapToGlobal(QPoint(40, 40)));
        EXPECT_TRUE(test::waitUntil([&] { return edit->isVisible(); }));
        const QStringList titles { undo->text(), redo->text() };
        edit->close();
        EXPECT_TRUE(test::waitUntil([&] { return !edit->isVisible(); }));
        return titles;
    };
    auto* lines = qobject_cast<TextEditorView*>(editor);
    ASSERT_NE(lines, nullptr);
    const struct {
        const char* step;
        std::function<void()> take;
        const char* name;
    } steps[] = {
        { "duplicate", [&] { lines->duplicateLine(); }, "Duplicate Line" },
        { "move up", [&] { lines->moveLineUp(); }, "Move Line" },
        { "typing", [&] { editor->insertText(QStringLiteral("typed")); }, nullptr },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        editor->setString(QStringLiteral("one\ntwo\nthree\n"));
        // The undo history is cleared, so the step taken is the only one the menu can name.
        editor->undoManager()->removeAllActions();
        editor->setSelectedRange(platform::TextRange(5, 0)); // in "two"
        step.take();
        // Closing the open group finishes the step, so it becomes the top entry that Undo names.
        editor->undoManager()->closeEventGroup();
        // A named step gives titles like "Undo Duplicate Line". Typing has no name, so its titles
        // stay plain "Undo" and "Redo".
        const QString name = step.name ? QLatin1Char(' ') + QLatin1String(step.name) : QString();
        EXPECT_EQ(shown(), (QStringList { QStringLiteral("Undo") + name, QStringLiteral("Redo") }));
        editor->undo();
        EXPECT_EQ(shown(), (QStringList { QStringLiteral("Undo"), QStringLiteral("Redo") + name }));
    }
}

TEST_F(MenuShortcuts, ItemTitlesEndInAnEllipsisCharacter)
{
    // Titles the documents give their own items, word for word.
    const QStringList documentTitles { QStringLiteral("Save..."), QStringLiteral("Save Scratch to File..."),
        QStringLiteral("Save Shadow to File...") };
    QStringList dotted;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                walk(action->menu());
            else if (action->text().endsWith(QStringLiteral("...")) && !documentTitles.contains(action->text()))
                dotted << action->text();
        }
    };
    for (QAction* top : controller->window()->menuBar()->actions()) {
        if (top->menu()) {
            // Menus filled when they open are filled here by sending aboutToShow by hand before
            // they are walked.
            emit top->menu()->aboutToShow(); // submenus filled on opening
            walk(top->menu());
        }
    }
    EXPECT_TRUE(dotted.isEmpty()) << dotted.join(QStringLiteral(", ")).toStdString();
}
