// The yardstick for start-up: a bare wizard of eleven empty pages with the same
// pictures, size and style as the installer's, and nothing else.
#include <QApplication>
#include <QPixmap>
#include <QWizard>
#include <QWizardPage>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWizard wizard;
    const QPixmap logo(QStringLiteral(LOGO_PATH));
    for (QWizard::WizardPixmap which :
         { QWizard::WatermarkPixmap, QWizard::LogoPixmap, QWizard::BannerPixmap, QWizard::BackgroundPixmap })
        wizard.setPixmap(which, logo);
    wizard.setFixedSize(750, 550);
    wizard.setWizardStyle(QWizard::MacStyle);
    for (int id = 0; id < 11; ++id)
        wizard.setPage(id, new QWizardPage);
    wizard.show();
    return application.exec();
}
