#include "app/CReadmeWindow.h"

#include "platform/Resources.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// A user's page, not the developers' README: what the program does and how to use it.
constexpr const char* kHelpFile = "texts/help.md";

QString ReadmeText()
{
    const auto bytes = platform::GetCompiledFile(kHelpFile);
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
    // The page is Markdown: shown as such, its paragraphs flow with the window's width. Pictures and
    // the files it might link to are not part of the program: links stay text, pictures stay out.
    fText->setOpenLinks(false);
    fText->document()->setMarkdown(ReadmeText(), QTextDocument::MarkdownDialectGitHub);
    // Read from its start: the cursor, and with it the view, would otherwise stand where the text ended.
    fText->moveCursor(QTextCursor::Start);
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
