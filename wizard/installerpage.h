#pragma once

#include <QWizardPage>

// A wizard page whose forward button follows an explicit flag instead of the
// toolkit's registered fields.
class InstallerPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit InstallerPage(QWidget *parent = nullptr);

    bool isComplete() const override;

public slots:
    // Emits completeChanged() every time, even when the value is unchanged.
    void setIsComplete(bool iIsComplete = true);

private:
    bool complete = true;
};
