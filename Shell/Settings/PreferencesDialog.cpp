/*
 * Shows the preferences and passes each change on at once; there is no OK or Cancel, only Close. A
 * KeySlot is a button that, once clicked, listens for one key and emits keyChosen, with 0 for
 * none. choose() tries that key on a copy of the bindings and hands the copy to Preferences only
 * if it is accepted. Preferences then signals the change, and showPreferences() fills the sound,
 * keys and pause controls from it, so a slot shows what is stored and not what was pressed. The
 * board's controls are filled once, in addBoardChoices().
 */
#include "Shell/Settings/PreferencesDialog.h"

#include "Shell/Settings/Preferences.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

KeySlot::KeySlot(QWidget* parent)
    : QPushButton(parent)
{
    setMinimumWidth(110);
    connect(this, &QPushButton::clicked, this, &KeySlot::listen);
}

// While the slot listens, the key is only remembered and the prompt stays; stopListening() shows
// it afterwards.
void KeySlot::showKey(int qtKey)
{
    m_key = qtKey;
    if (!m_listening)
        setText(qtKey ? QString::fromStdString(KeyBindings::keyName(qtKey)) : tr("(none)"));
}

void KeySlot::listen()
{
    m_listening = true;
    setText(tr("Press a key…"));
    // Key presses go to the widget with the focus, and losing it is what ends the listening when
    // the player turns elsewhere.
    setFocus(Qt::OtherFocusReason);
}

void KeySlot::stopListening()
{
    // Cleared before showKey(), which leaves the text alone while listening. The old key shows
    // again until Preferences reports a new one.
    m_listening = false;
    showKey(m_key);
}

// Overrides event() and not keyPressEvent(), because QWidget::event() uses Tab to move the focus
// before keyPressEvent() would see it. Returning true marks the key as dealt with, so it goes no
// further.
bool KeySlot::event(QEvent* event)
{
    // Taken before the dialog sees it: Tab, Return and Escape are keys too while listening.
    if (m_listening && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key still held down from before is not a choice; only a fresh press counts.
        if (key->isAutoRepeat())
            return true;
        switch (key->key()) {
        // Escape always means "keep the old key", so it cannot itself be chosen here.
        case Qt::Key_Escape:
            stopListening();
            break;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            // Listening ends before the signal goes out: the signal can lead straight back to
            // showKey(), which would not change the text while the slot still listens.
            stopListening();
            emit keyChosen(0);
            break;
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            // A modifier alone may be the start of nothing: it is offered as itself only
            // on its release, and refused there if it cannot be a game key.
            return true;
        default:
            stopListening();
            emit keyChosen(key->key());
            break;
        }
        return true;
    }
    // A modifier is chosen only if it is let go before another key goes down. With Shift held and
    // A pressed, the press of A is taken and ends the listening, so the later release of Shift
    // comes here no more. Releases of other keys are swallowed while listening.
    if (m_listening && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta)) {
            stopListening();
            emit keyChosen(key->key());
        }
        return true;
    }
    return QPushButton::event(event);
}

// Without this, a slot left by a click elsewhere would go on showing the prompt and take the next
// key it got.
void KeySlot::focusOutEvent(QFocusEvent* event)
{
    if (m_listening)
        stopListening();
    QPushButton::focusOutEvent(event);
}

PreferencesDialog::PreferencesDialog(Preferences* preferences, QWidget* parent)
    : QDialog(parent)
    , m_preferences(preferences)
{
    setWindowTitle(tr("Rockfield Preferences"));
    setObjectName(QStringLiteral("preferencesDialog"));
    auto* layout = new QVBoxLayout(this);
    // As large as all it says: the lines that wrap (the hint, a refusal) are measured at the
    // width they get, and the dialog grows when a refusal shows.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* sound = new QGroupBox(tr("Sound"), this);
    auto* soundLayout = new QFormLayout(sound);
    m_volume = new QSlider(Qt::Horizontal, sound);
    m_volume->setObjectName(QStringLiteral("volume"));
    // The same range that the settings file is checked against, so the slider cannot give a volume
    // that would be refused at the next start.
    m_volume->setRange(0, Preferences::fullVolume);
    m_volume->setPageStep(10);
    soundLayout->addRow(tr("&Volume"), m_volume);
    m_mute = new QCheckBox(tr("&Mute"), sound);
    m_mute->setObjectName(QStringLiteral("mute"));
    soundLayout->addRow(QString(), m_mute);
    layout->addWidget(sound);

    auto* keys = new QGroupBox(tr("Keys"), this);
    auto* keysLayout = new QGridLayout(keys);
    int row = 0;
    for (KeyBindings::Action action : KeyBindings::actions) {
        keysLayout->addWidget(new QLabel(QString::fromStdString(KeyBindings::label(action)), keys), row, 0);
        for (size_t index = 0; index < KeyBindings::keysPerAction; ++index) {
            auto* slot = new KeySlot(keys);
            // Names count from 1 while the index counts from 0: an action's first slot ends in
            // "-1".
            slot->setObjectName(QStringLiteral("key-%1-%2").arg(QString::fromStdString(KeyBindings::name(action))).arg(index + 1));
            keysLayout->addWidget(slot, row, 1 + static_cast<int>(index));
            // The action and index are captured by value, as both loop variables are gone by the
            // time a key is chosen.
            connect(slot, &KeySlot::keyChosen, this, [this, action, index](int qtKey) { choose(action, index, qtKey); });
            m_slots[static_cast<size_t>(action)][index] = slot;
        }
        ++row;
    }
    auto* hint = new QLabel(tr("Click a key, then press the new one: Escape keeps it, Delete leaves it empty."), keys);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    // The hint spans the label column and two key columns, and the button below spans the two.
    // These numbers are fixed and do not follow keysPerAction.
    keysLayout->addWidget(hint, row++, 0, 1, 3);
    auto* defaults = new QPushButton(tr("&Default Keys"), keys);
    defaults->setObjectName(QStringLiteral("defaultKeys"));
    keysLayout->addWidget(defaults, row, 1, 1, 2);
    // The slots are not touched here: they follow through keysChanged. If the keys are the
    // defaults already, only the message goes.
    connect(defaults, &QPushButton::clicked, this, [this] {
        m_message->clear();
        m_preferences->setKeys(KeyBindings());
    });
    layout->addWidget(keys);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message);

    m_pause = new QCheckBox(tr("&Pause when the window goes to the back"), this);
    m_pause->setObjectName(QStringLiteral("pauseWhenInactive"));
    layout->addWidget(m_pause);

    addBoardChoices(layout);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    // Filled before the controls are connected, so that opening the dialog sets nothing and writes
    // no file.
    showPreferences();
    connect(m_volume, &QSlider::valueChanged, preferences, &Preferences::setVolume);
    connect(m_mute, &QCheckBox::toggled, preferences, &Preferences::setMuted);
    connect(m_pause, &QCheckBox::toggled, preferences, &Preferences::setPauseWhenInactive);
    connect(preferences, &Preferences::soundChanged, this, &PreferencesDialog::showPreferences);
    connect(preferences, &Preferences::keysChanged, this, &PreferencesDialog::showPreferences);
}

// The values are put in before the connections are made, for otherwise showing them would count as
// a change. The tick is stored at once, the address only when its editing is done.
void PreferencesDialog::addBoardChoices(QLayout* layout)
{
    auto* board = new QGroupBox(tr("Board"), this);
    auto* boardLayout = new QFormLayout(board);
    m_share = new QCheckBox(tr("&Share scores with a board"), board);
    m_share->setObjectName(QStringLiteral("shareScores"));
    boardLayout->addRow(m_share);
    m_boardAddress = new QLineEdit(board);
    m_boardAddress->setObjectName(QStringLiteral("boardAddress"));
    m_boardAddress->setPlaceholderText(tr("host:port"));
    boardLayout->addRow(tr("&Address"), m_boardAddress);
    layout->addWidget(board);
    m_share->setChecked(m_preferences->shareScores());
    m_boardAddress->setText(m_preferences->boardAddress());
    connect(m_share, &QCheckBox::toggled, m_preferences, &Preferences::setShareScores);
    auto take = [this] { m_preferences->setBoardAddress(m_boardAddress->text()); };
    connect(m_boardAddress, &QLineEdit::editingFinished, this, take);
    // Taken at closing too, in case the dialog goes without the field having finished its editing.
    // The second call does no harm, as an unchanged address is ignored.
    connect(this, &QDialog::finished, this, take);
}

KeySlot* PreferencesDialog::slot(KeyBindings::Action action, size_t index) const
{
    return m_slots[static_cast<size_t>(action)][index];
}

void PreferencesDialog::choose(KeyBindings::Action action, size_t index, int qtKey)
{
    // A copy: a refused key leaves the stored bindings as they were, and the slot already shows
    // its old key again, so only the message has to change.
    KeyBindings keys = m_preferences->keys();
    if (qtKey == 0) {
        keys.unbind(action, index);
    } else {
        std::string refusal;
        if (!keys.bind(action, index, qtKey, refusal)) {
            m_message->setText(QString::fromStdString(refusal));
            return;
        }
    }
    m_message->clear();
    m_preferences->setKeys(keys);
}

void PreferencesDialog::showPreferences()
{
    // Without the blockers, setting a control here would call the setter it is connected to, and a
    // change coming from Preferences would run back into it.
    QSignalBlocker volume(m_volume), mute(m_mute), pause(m_pause);
    m_volume->setValue(m_preferences->volume());
    m_mute->setChecked(m_preferences->muted());
    m_pause->setChecked(m_preferences->pauseWhenInactive());
    for (KeyBindings::Action action : KeyBindings::actions) {
        // The list holds only the keys that are bound and may be shorter than the row of slots.
        // With one key bound, index 0 shows it and index 1 gets 0, shown as "(none)".
        const std::vector<int>& keys = m_preferences->keys().keys(action);
        for (size_t index = 0; index < KeyBindings::keysPerAction; ++index)
            slot(action, index)->showKey(index < keys.size() ? keys[index] : 0);
    }
}
