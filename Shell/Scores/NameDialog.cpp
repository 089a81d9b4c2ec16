/*
 * Asks for a name and can be confirmed with OK only while the typed text still holds something
 * after cleaning, so the caller gets a non-empty, cleaned name on acceptance.
 */
#include "NameDialog.h"

#include "ScoreTable.h"

#include <QDialogButtonBox>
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
    // The field counts UTF-16 units and cleanName() counts code points, so a name that fits here
    // is not shortened by cleaning.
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
    // setText() ran before the connection was made, so the button's first state has to be set by
    // hand.
    update();
    m_name->setFocus();
}

QString NameDialog::name() const
{
    return QString::fromStdString(ScoreTable::cleanName(m_name->text().toStdString()));
}
