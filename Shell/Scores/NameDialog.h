#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the name to stand in the high-score table, the last name used offered, selected,
// so that typing replaces it and Return keeps it.
class NameDialog : public QDialog {
    Q_OBJECT

public:
    NameDialog(QWidget* parent, int score, int rank, const QString& lastName);
    QString name() const;

private:
    QLineEdit* m_name;
};
