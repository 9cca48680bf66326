#include "app/CReadmeWindow.h"

#include "platform/Resources.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr const char* kReadmeFile = "texts/README.md";

QString ReadmeText()
{
    const auto bytes = platform::GetCompiledFile(kReadmeFile);
    if (!bytes)
        return QObject::tr("The help text is missing from this build of Quilvar.");
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
    static const QRegularExpression kPicture(QStringLiteral(R"(!\[[^\]]*\]\([^)]*\))"));
    return text.remove(kPicture);
}

}  // namespace

CReadmeWindow::CReadmeWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName("ReadmeWindow");
    setWindowTitle(QObject::tr("Quilvar Help"));
    setModal(false);
    fText = new QTextBrowser(this);
    fText->setObjectName("ReadmeText");
    // The README is Markdown: shown as such, its paragraphs flow with the window's width. Its pictures
    // and the files it links to are not part of the program: links stay text, pictures stay out.
    fText->setOpenLinks(false);
    fText->document()->setMarkdown(ReadmeText(), QTextDocument::MarkdownDialectGitHub);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* column = new QVBoxLayout(this);
    column->addWidget(fText);
    column->addWidget(buttons);
    const int character = fText->fontMetrics().horizontalAdvance(QLatin1Char('m'));
    resize(character * 64, fText->fontMetrics().lineSpacing() * 36);
}

CReadmeWindow& CReadmeWindow::ShowShared()
{
    static QPointer<CReadmeWindow> shared;
    if (shared.isNull()) {
        shared = new CReadmeWindow;
        shared->setAttribute(Qt::WA_DeleteOnClose);
    }
    shared->show();
    shared->raise();
    shared->activateWindow();
    return *shared;
}
