/*
 * Feeds made-up key events to the name field of a NameDialog and checks which name is kept once
 * Return is pressed. Each case is a list of events with a type, a repeat flag and a timestamp,
 * since these are what tell a key still held from the game from one pressed in the dialog.
 * nameAfter builds a new dialog for every case, so no held key carries over from one to the next.
 */
#include "Shell/Scores/NameDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

struct Key {
    QEvent::Type type;
    int key;
    bool repeat;
    quint64 time;
};

// The keys as the window system hands them to the dialog's name field, then Return.
QString nameAfter(const std::vector<Key>& keys)
{
    NameDialog dialog(nullptr, 1200, 1, QStringLiteral("Ada"));
    dialog.show();
    QApplication::processEvents();
    auto* field = dialog.findChild<QLineEdit*>();
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    auto send = [&](const Key& key) {
        // Space and the letters carry text, the letters in lower case, which is why B, O, B is
        // expected as "bob"; Left and Return carry none.
        QString text = key.key == Qt::Key_Space ? QStringLiteral(" ") : key.key >= Qt::Key_A && key.key <= Qt::Key_Z ? QString(QChar(key.key)).toLower() : QString();
        QKeyEvent event(key.type, key.key, Qt::NoModifier, text, key.repeat);
        // The time has to be set by hand: one case turns on a release and a press that share the
        // moment 200.
        event.setTimestamp(key.time);
        QApplication::sendEvent(field, &event);
    };
    for (const Key& key : keys)
        send(key);
    // Return comes at 10000, later than any time in the cases (the last is 710), so the timestamps
    // never run backwards.
    send({ QEvent::KeyPress, Qt::Key_Return, false, 10000 });
    send({ QEvent::KeyRelease, Qt::Key_Return, false, 10001 });
    // A dialog that was not accepted gives a text that matches no expected name, so the case fails
    // instead of passing on the offered "Ada".
    return accepted ? dialog.name() : QStringLiteral("(not kept)");
}

TEST(NameDialog, KeysHeldFromTheGameNeverReachItAndReturnKeepsTheOfferedName)
{
    using T = QEvent::Type;
    struct Case {
        const char* what;
        std::vector<Key> keys;
        QString kept;
    };
    // Typing replaces the offered name: the result is "bob" and not "Adabob". In the last case the
    // Space released at 500 was pressed in the game and adds nothing, while the one pressed at 700
    // counts and stands between x and y.
    const Case cases[] = {
        { "nothing pressed", {}, "Ada" },
        { "fire and a turn held through the game's end: their repeats",
            { { T::KeyPress, Qt::Key_Space, true, 100 }, { T::KeyPress, Qt::Key_Left, true, 101 }, { T::KeyPress, Qt::Key_Space, true, 130 },
                { T::KeyPress, Qt::Key_Left, true, 131 }, { T::KeyRelease, Qt::Key_Space, false, 160 }, { T::KeyRelease, Qt::Key_Left, false, 161 } },
            "Ada" },
        { "a repeat the window system took for a new press: it comes up and down at one moment",
            { { T::KeyRelease, Qt::Key_Space, false, 200 }, { T::KeyPress, Qt::Key_Space, false, 200 }, { T::KeyRelease, Qt::Key_Space, false, 240 } },
            "Ada" },
        { "a name typed once it is open", { { T::KeyPress, Qt::Key_B, false, 300 }, { T::KeyRelease, Qt::Key_B, false, 310 }, { T::KeyPress, Qt::Key_O, false, 320 },
                                               { T::KeyRelease, Qt::Key_O, false, 330 }, { T::KeyPress, Qt::Key_B, false, 340 } },
            "bob" },
        { "held here, a key repeats", { { T::KeyPress, Qt::Key_Z, false, 400 }, { T::KeyPress, Qt::Key_Z, true, 430 } }, "zz" },
        { "fire held from the game, then pressed anew", { { T::KeyRelease, Qt::Key_Space, false, 500 }, { T::KeyPress, Qt::Key_X, false, 600 },
                                                            { T::KeyPress, Qt::Key_Space, false, 700 }, { T::KeyPress, Qt::Key_Y, false, 710 } },
            "x y" },
    };
    for (const Case& test : cases)
        EXPECT_EQ(nameAfter(test.keys).toStdString(), test.kept.toStdString()) << test.what;
}

}
