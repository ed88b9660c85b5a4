// The yardsticks for start-up: a bare wizard of eleven empty pages with the same
// pictures, size and style as the installer's, and nothing else; and, with
// --welcome, the same wizard whose first page shows what the installer's
// welcome page shows (title, texts, buttons and the version lines on the
// picture), built the plain way, all at once.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>

namespace {

QLabel *wrappedLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    return label;
}

// The installer's welcome page, word for word.
QWizardPage *welcomePage()
{
    const QString name = QStringLiteral("Tessaline SE");
    const QString displayName = QStringLiteral("Tessaline SE 042417-1");
    auto *page = new QWizardPage;
    page->setTitle(displayName);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(
        wrappedLabel(QStringLiteral("Welcome to the <b>") + displayName
                     + QStringLiteral("</b> installer from <a href=\"" MAKER_SITE_URL "\">Corvalis</a>.")));
    layout->addWidget(wrappedLabel(
        QStringLiteral("This application will install ") + name
        + QStringLiteral(" on this computer.  This installer can download and install the latest available "
                         "version of ")
        + name + QStringLiteral(" via the Internet or it can install ") + displayName
        + QStringLiteral(" directly without using the Internet.")));
    layout->addWidget(wrappedLabel(QStringLiteral(
        "Note that you must have Internet access from this computer if you choose to install the latest version "
        "via the online installation method.")));
    auto *patents
        = new QLabel(QStringLiteral("Protected by patents pending in the United States and other countries."));
    patents->setWordWrap(true);
    layout->addWidget(patents);
    return page;
}

QPixmap withVersionLines(QPixmap picture)
{
    const int h = QFontMetrics(QApplication::font()).height();
    QPainter painter(&picture);
    painter.drawText(QRect(5, picture.height() - 3 - 2 * h, picture.width(), h), Qt::AlignLeft,
                     QStringLiteral("Product 4.0.4"));
    painter.drawText(QRect(5, picture.height() - h, picture.width(), h), Qt::AlignLeft,
                     QStringLiteral("Installer 000000-0000"));
    painter.end();
    return picture;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const bool welcome = application.arguments().contains(QStringLiteral("--welcome"));
    QWizard wizard;
    const QPixmap logo(QStringLiteral(LOGO_PATH));
    for (QWizard::WizardPixmap which :
         { QWizard::WatermarkPixmap, QWizard::LogoPixmap, QWizard::BannerPixmap, QWizard::BackgroundPixmap })
        wizard.setPixmap(which, logo);
    wizard.setFixedSize(750, 550);
    wizard.setWizardStyle(QWizard::MacStyle);
    if (welcome) {
        wizard.setOptions(QWizard::NoDefaultButton | QWizard::NoCancelButton | QWizard::NoBackButtonOnStartPage
                          | QWizard::NoBackButtonOnLastPage);
        wizard.setPixmap(QWizard::BackgroundPixmap, withVersionLines(logo));
    }
    for (int id = 0; id < 11; ++id)
        wizard.setPage(id, welcome && id == 0 ? welcomePage() : new QWizardPage);
    wizard.show();
    return application.exec();
}
