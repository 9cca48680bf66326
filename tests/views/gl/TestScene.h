// A small scene for the renderer's tests: its top half blue, its bottom half red, a band of green as
// wide as its "Level" input (in points, from the left), and an output "Twice" of twice that level.
#pragma once

#include "views/gl/TComposition.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

class TwoBandsScene : public TComposition {
public:
    TwoBandsScene()
    {
        PublishInput(QStringLiteral("Level"), 0.0);
        PublishInput(QStringLiteral("Name"), QString());
        PublishInput(QStringLiteral("Picture"), CompositionValue());
        PublishOutput(QStringLiteral("Twice"), 0.0);
        PublishOutput(QStringLiteral("Time"), 0.0);
    }
    bool Render(QPainter& painter, const QSizeF& size, double seconds) override
    {
        const double half = size.height() / 2;
        painter.fillRect(QRectF(0, 0, size.width(), half), Qt::blue);
        painter.fillRect(QRectF(0, half, size.width(), size.height() - half), Qt::red);
        painter.fillRect(QRectF(0, half - 2, InputNumber(QStringLiteral("Level")), 4), Qt::green);
        SetOutput(QStringLiteral("Twice"), InputNumber(QStringLiteral("Level")) * 2);
        SetOutput(QStringLiteral("Time"), seconds);
        ++renders;
        return true;
    }
    static inline int renders = 0;

    static void Register()
    {
        UCompositions::RegisterScene(QStringLiteral("TwoBands"),
                                     [] { return std::make_unique<TwoBandsScene>(); });
    }
    // A composition file naming the scene, in the temporary folder.
    // In a folder of this process: tests run side by side, and one that truncates a shared file while
    // another reads it makes the reader load nothing.
    static QString WriteFile(const QString& name, const QString& text)
    {
        static const QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(name);
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        file.commit();
        return path;
    }
};
