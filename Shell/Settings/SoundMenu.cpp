/*
 * Builds the menu that changes the sound settings and keeps its controls and the speakers in step
 * with them. Each control writes only to the preferences; their soundChanged signal then runs one
 * function that sets the tick, the slider and the speakers from what the preferences hold.
 */
#include "Shell/Settings/SoundMenu.h"

#include "Platform/Audio/MixerSoundOutput.h"
#include "Shell/Settings/Preferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QWidgetAction>

SoundMenu::SoundMenu(QMenuBar* menuBar, Preferences* preferences, MixerSoundOutput* speakers)
    : QObject(menuBar)
    , m_preferences(preferences)
    , m_speakers(speakers)
{
    QMenu* menu = menuBar->addMenu(tr("&Sound"));
    // SettingsFeature finds the menu by this name when there is no Game menu to take the
    // Preferences item.
    menu->setObjectName(QStringLiteral("soundMenu"));

    m_mute = menu->addAction(tr("&Mute"));
    m_mute->setObjectName(QStringLiteral("actionMute"));
    m_mute->setCheckable(true);
    m_mute->setShortcut(QKeySequence(tr("Ctrl+M")));
    connect(m_mute, &QAction::toggled, preferences, &Preferences::setMuted);

    QAction* louder = menu->addAction(tr("&Louder"));
    louder->setObjectName(QStringLiteral("actionLouder"));
    louder->setShortcut(QKeySequence(tr("Ctrl+=")));
    connect(louder, &QAction::triggered, preferences, [preferences] { preferences->setVolume(preferences->volume() + step); });
    QAction* softer = menu->addAction(tr("S&ofter"));
    softer->setObjectName(QStringLiteral("actionSofter"));
    softer->setShortcut(QKeySequence(tr("Ctrl+-")));
    connect(softer, &QAction::triggered, preferences, [preferences] { preferences->setVolume(preferences->volume() - step); });

    auto* row = new QWidget(menu);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(new QLabel(tr("Volume"), row));
    m_slider = new QSlider(Qt::Horizontal, row);
    m_slider->setObjectName(QStringLiteral("volumeSlider"));
    // Set before the first apply(): a slider clamps its value to its range, and valueChanged would
    // send the clamped value back to the preferences.
    m_slider->setRange(0, Preferences::fullVolume);
    m_slider->setPageStep(step);
    m_slider->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_slider);
    auto* slider = new QWidgetAction(menu);
    slider->setDefaultWidget(row);
    menu->addAction(slider);
    connect(m_slider, &QSlider::valueChanged, preferences, &Preferences::setVolume);

    // Setting a control to the value it already has emits nothing, so the signals between controls
    // and preferences don't go round for ever. Without speakers the menu still shows and changes
    // the settings.
    auto apply = [this] {
        m_mute->setChecked(m_preferences->muted());
        m_slider->setValue(m_preferences->volume());
        if (m_speakers) {
            m_speakers->setVolume(gainFor(m_preferences->volume()));
            m_speakers->setMuted(m_preferences->muted());
        }
    };
    connect(preferences, &Preferences::soundChanged, this, apply);
    apply();
}

float SoundMenu::gainFor(int volume)
{
    // The cast comes before the division, as whole numbers would give 0 for every volume below
    // full. Half of full volume gives 0.5, so a gain of 0.25.
    float share = static_cast<float>(volume) / Preferences::fullVolume;
    return share * share;
}
