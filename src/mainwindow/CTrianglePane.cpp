#include "mainwindow/CTrianglePane.h"

#include <QToolButton>

CTrianglePane::CTrianglePane() = default;

CTrianglePane::~CTrianglePane() = default;

void CTrianglePane::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CPane::IViewTemp(enclosure, supervisor, data, length);
    SetCanBeGopher(false);
}

// A flat arrow button: the keyboard reaches it with Tab and opens it with Space.
QWidget* CTrianglePane::MakeWidget(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setArrowType(fOpen ? Qt::DownArrow : Qt::RightArrow);
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QToolButton::clicked, button, [this] { DoClick(Point{}, 0, 0); });
    return button;
}

void CTrianglePane::SetOpen(bool open)
{
    fOpen = open;
    if (auto* button = dynamic_cast<QToolButton*>(GetWidget()))
        button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
}

// The pane asks for the other state and leaves the change to whoever listens.
void CTrianglePane::DoClick(Point, int16_t, int32_t)
{
    bool wanted = !fOpen;
    BroadcastChange(kTriangleClicked, &wanted);
}

void CTrianglePane::Draw(Rect*)
{
    // The arrow button draws itself.
}
