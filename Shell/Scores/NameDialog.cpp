#include "Shell/Scores/NameDialog.h"

#include "Records/ScoreTable.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NameDialog::NameDialog(QWidget* parent, int score, int rank, const QString& lastName)
    : QDialog(parent)
    , m_name(new QLineEdit(this))
{
    setWindowTitle(tr("High Score"));
    setObjectName(QStringLiteral("nameDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("%1 points: number %2 of the ten best.\nYour name:").arg(score).arg(rank), this));
    m_name->setMaxLength(static_cast<int>(ScoreTable::longestName));
    m_name->setText(lastName);
    m_name->selectAll();
    layout->addWidget(m_name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing to keep without a name.
    auto* ok = buttons->button(QDialogButtonBox::Ok);
    auto update = [this, ok] { ok->setEnabled(!name().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, update);
    update();
    m_name->setFocus();
    // The keys reach whichever of its widgets has the focus: all are looked at first.
    QApplication::instance()->installEventFilter(this);
}

bool NameDialog::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWidgetType()
        || static_cast<QWidget*>(watched)->window() != this)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress) {
        // A repeat comes up and goes down again at once: a press at the very moment a key held
        // from before came up is one more repeat, whatever the window system calls it.
        auto held = m_heldRelease.constFind(key->key());
        bool repeat = key->isAutoRepeat() || (held != m_heldRelease.constEnd() && key->timestamp() - *held <= 1);
        if (!repeat) {
            m_heldRelease.remove(key->key());
            m_pressedHere.insert(key->key());
            return false;
        }
        return !m_pressedHere.contains(key->key());
    }
    if (!m_pressedHere.contains(key->key())) {
        m_heldRelease.insert(key->key(), key->timestamp());
        return true;
    }
    if (!key->isAutoRepeat())
        m_pressedHere.remove(key->key());
    return false;
}

QString NameDialog::name() const
{
    return QString::fromStdString(ScoreTable::cleanName(m_name->text().toStdString()));
}
