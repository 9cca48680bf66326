/*
 * Builds menus, windows and views from .ui files kept in the program's resources. Each public
 * creator goes through Load, which gets the nib's file contents from OpenNib and has NibLoader
 * parse them anew on every call. The contents stay in the pool for the life of the process, so a
 * nib is read from the resources once. Pool and counter have no lock, and Qt allows widgets on the
 * GUI thread only, so calls belong there.
 */
#include "views/nib/UIBCarbonRuntime.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QMainWindow>
#include <QUiLoader>
#include <QVBoxLayout>

#include <map>

namespace {

// An opened nib: the contents of its files by window name.
struct NibReference {
    std::map<QString, QByteArray> windows;
};

std::map<TCFString, std::shared_ptr<NibReference>>& Pool()
{
    static std::map<TCFString, std::shared_ptr<NibReference>> pool;
    return pool;
}

int sOpens = 0;

const NibReference& OpenNib(const TCFString& nibName)
{
    auto& pool = Pool();
    if (const auto found = pool.find(nibName); found != pool.end())
        return *found->second;
    // A nib name is one folder name: it never adds a path of its own.
    const QString name = nibName.Ref();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        LException::Throw(kErrResourceNotFound);
    const QDir folder(QStringLiteral(":/nibs/") + name);
    if (!folder.exists())
        LException::Throw(kErrResourceNotFound);
    auto nib = std::make_shared<NibReference>();
    for (const QString& file : folder.entryList({QStringLiteral("*.ui")}, QDir::Files)) {
        QFile source(folder.filePath(file));
        if (!source.open(QIODevice::ReadOnly))
            LException::Throw(kErrResourceMapDamaged);
        // Drops the .ui suffix: Main.ui is stored as Main, the window name Load looks up.
        nib->windows[file.chopped(3)] = source.readAll();
    }
    // Reached only when every file was read; an earlier throw leaves the pool without this nib, so
    // the next call reads it anew.
    ++sOpens;
    return *pool.emplace(nibName, std::move(nib)).first->second;
}

// Makes the widgets of our own view classes by their class names.
class NibLoader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        // Classes the registry does not know go to Qt's own loader; ours are created by ID,
        // without a parent, and get name and parent afterwards.
        const QString classID = TObject::FindClassByName(className);
        if (classID.isEmpty())
            return QUiLoader::createWidget(className, parent, name);
        TCarbonEvent initialization = TObject::CreateInitializationEvent();
        QWidget* view = nullptr;
        ThrowIfOSErr(TObject::CreateObject(classID, initialization, &view));
        view->setObjectName(name);
        if (parent != nullptr)
            view->setParent(parent);
        return view;
    }
};

std::unique_ptr<QWidget> Load(const TCFString& nibName, const TCFString& windowName)
{
    const NibReference& nib = OpenNib(nibName);
    const auto found = nib.windows.find(windowName.Ref());
    if (found == nib.windows.end())
        LException::Throw(kErrResourceNotFound);
    // QBuffer needs a byte array it may write to, and the pooled one is const; the copy shares its
    // data, as it is only read.
    QByteArray content = found->second;
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    NibLoader loader;
    std::unique_ptr<QWidget> window(loader.load(&buffer));
    if (!window)
        LException::Throw(kErrResourceMapDamaged);
    return window;
}

}  // namespace

int UIBCarbonRuntime::OpenCount()
{
    return sOpens;
}

std::unique_ptr<QMenu> UIBCarbonRuntime::CreateMenuFromNib(const TCFString& nibName,
                                                           const TCFString& menuName)
{
    std::unique_ptr<QWidget> holder = Load(nibName, menuName);
    if (qobject_cast<QMenu*>(holder.get()) != nullptr)
        return std::unique_ptr<QMenu>(static_cast<QMenu*>(holder.release()));
    auto* menu = holder->findChild<QMenu*>(menuName.Ref());
    if (menu == nullptr)
        menu = holder->findChild<QMenu*>();
    if (menu == nullptr)
        LException::Throw(kErrResourceNotFound);
    // The file's window owns the actions; the menu takes them with it.
    for (QAction* action : menu->actions())
        if (action->parent() != menu)
            action->setParent(menu);
    // Without this the menu would die with `holder` on return, while the caller's pointer still
    // named it.
    menu->setParent(nullptr);
    return std::unique_ptr<QMenu>(menu);
}

std::unique_ptr<QWidget> UIBCarbonRuntime::CreateWindowFromNib(const TCFString& nibName,
                                                               const TCFString& windowName)
{
    return Load(nibName, windowName);
}

void UIBCarbonRuntime::InitializeHIViewFromNib(const CHIView& view, const TCFString& nibName,
                                               const TCFString& windowName, TCFString* outTitle, uint32_t)
{
    std::unique_ptr<QWidget> window = Load(nibName, windowName);
    if (outTitle != nullptr)
        *outTitle = TCFString(window->windowTitle());
    QWidget* content = window.get();
    if (auto* main = qobject_cast<QMainWindow*>(content); main != nullptr && main->centralWidget() != nullptr)
        content = main->centralWidget();
    const QSize size = content->size().isValid() ? content->size() : window->size();
    view->resize(size);
    if (content->layout() != nullptr) {
        // A laid-out window comes over whole, as one plain child that fills the view.
        content->setParent(nullptr);
        content->setWindowFlags(Qt::Widget);
        // The view must not have a layout yet, since Qt does not install a second one.
        auto* fill = new QVBoxLayout(view.Get());
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(content);
        // Changing the parent hides a widget, so it has to be shown again.
        content->show();
        // The view owns `content` now. If it was the whole window, the smart pointer must let go;
        // a central widget has already left its window, which is then deleted without it.
        if (content == window.get())
            window.release();
        return;
    }
    // Qt keeps children back to front; moving each to the front in that order keeps the nib's order.
    std::vector<QWidget*> subviews;
    // Collected first, because setParent below changes the child list being walked. Child windows
    // are left out and go with `window`.
    for (QObject* child : content->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow())
            subviews.push_back(widget);
    for (QWidget* subview : subviews) {
        // A child that was never shown also counts as hidden in Qt; the second test picks out
        // those hidden on purpose, and only they stay hidden after the move.
        const bool hidden = subview->isHidden() && subview->testAttribute(Qt::WA_WState_ExplicitShowHide);
        subview->setParent(view.Get());
        subview->setVisible(!hidden);
    }
}

// The new view starts from a default rectangle and takes its size from the nib window.
CHIView UIBCarbonRuntime::CreateContainerViewFromNib(const TCFString& nibName, const TCFString& windowName,
                                                     TCFString* outTitle, uint32_t options)
{
    return CreateHIViewFromNib<TContainerViewClass>(nibName, windowName, outTitle, options);
}
