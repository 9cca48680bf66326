/*
 * Creates the controller for each mode through a replaceable maker per role. When a role has no
 * maker, or its maker returns null, a placeholder controller takes its place and shows a page
 * saying that the mode is not available, so callers get a controller either way. Makers have to be
 * set before the controllers are made, since a later change does not affect existing ones.
 */
#include "app/MainModeControllers.h"

#include "core/types/TCFString.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int16_t kModeNamesList = 8145;
constexpr int16_t kNotAvailableIndex = 21;
constexpr int16_t kChooseAnotherIndex = 22;

std::array<ModeControllerMaker, kModeControllerCount> sMakers{};

}  // namespace

ModeControllerMaker SetModeControllerMaker(EModeController role, ModeControllerMaker maker)
{
    ModeControllerMaker& slot = sMakers[size_t(role)];
    const ModeControllerMaker previous = slot;
    slot = maker;
    // Returning the old maker lets a caller put it back later.
    return previous;
}

std::unique_ptr<CV5UIController> MakeModeController(CV5Document& document, EModeController role)
{
    const ModeControllerRole& description = DescribeModeController(role);
    if (const ModeControllerMaker maker = sMakers[size_t(role)])
        if (std::unique_ptr<CV5UIController> controller = maker(document, description))
            return controller;
    return std::make_unique<CUnavailableModeController>(document, description);
}

CUnavailableModeController::CUnavailableModeController(CV5Document& document, const ModeControllerRole& role)
    : CV5UIController(document, true, {}), fRole(role)
{
}

void CUnavailableModeController::CreateCustomGUI()
{
    const CHIView container = GetCustomGUIContainer();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Unav"));
    auto* layout = new QVBoxLayout(page);
    // Names are strings 1 to 20 in role order: kData is 0 and reads 1, kQuilvarCompilation34 is 19
    // and reads 20. Strings 21 and 22 hold the sentences, so one more role would run into them.
    const QString name = TCFString(kModeNamesList, int16_t(int(fRole.role) + 1)).Ref();
    auto* title = new QLabel(
        QString(TCFString(kModeNamesList, kNotAvailableIndex).Ref()).replace(QStringLiteral("^0"), name));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    title->setWordWrap(true);
    auto* text = new QLabel(TCFString(kModeNamesList, kChooseAnotherIndex).Ref());
    text->setWordWrap(true);
    layout->addStretch(1);
    title->setAlignment(Qt::AlignCenter);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(text);
    // With stretch 1 above and 2 below, the text sits a third of the way down the spare height.
    layout->addStretch(2);
    if (container->layout() != nullptr)
        container->layout()->addWidget(page);
    else
        page->setParent(container.Get());
    SetCustomGUI(CHIView(page));
}
