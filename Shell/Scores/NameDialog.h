#pragma once

#include <QDialog>
#include <QHash>
#include <QSet>

class QLineEdit;

// Asks for the name to stand in the high-score table, the last name used offered, selected,
// so that typing replaces it and Return keeps it. Only keys pressed while it is open reach it:
// the repeats of a key held since the game (fire, a turn) and its release are dropped.
class NameDialog : public QDialog {
    Q_OBJECT

public:
    // How long after the game's end it opens: the player sees "Game Over" first.
    static constexpr int openingDelayMilliseconds = 1000;

    NameDialog(QWidget* parent, int score, int rank, const QString& lastName);
    QString name() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_name;
    QSet<int> m_pressedHere; // keys that went down while the dialog was open
    QHash<int, quint64> m_heldRelease; // when a key held from before last came up here
};
