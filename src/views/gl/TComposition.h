#pragma once

#include "core/graphics/TCGImage.h"

#include <QPainter>
#include <QPalette>
#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <variant>

// A value of a composition's port: nothing yet, a text, a number or an image.
using CompositionValue = std::variant<std::monostate, QString, double, TCGImage>;

// An animated scene drawn with QPainter, with published input and output ports by key. The keys and
// their meaning are the contract with the program; a key that is not published is refused with a
// std::runtime_error that says which.
class TComposition {
public:
    virtual ~TComposition() = default;

    void SetInput(const QString& key, const CompositionValue& value);
    const CompositionValue& GetInput(const QString& key) const;
    const CompositionValue& GetOutput(const QString& key) const;
    bool HasInput(const QString& key) const { return fInputs.count(key) != 0; }
    bool HasOutput(const QString& key) const { return fOutputs.count(key) != 0; }

    // Draws the scene at `seconds` of composition time into a surface of `size` points, and brings the
    // outputs up to date. False when the scene could not draw.
    virtual bool Render(QPainter& painter, const QSizeF& size, double seconds) = 0;

    // The colours the scene draws with: those of the view that shows it.
    void SetPalette(const QPalette& palette) { fPalette = palette; }
    const QPalette& Palette() const { return fPalette; }

    // Reading a port as a number (0 when it holds none) or a text (empty when it holds none).
    double InputNumber(const QString& key) const;
    QString InputText(const QString& key) const;

protected:
    void PublishInput(const QString& key, CompositionValue initial);
    void PublishOutput(const QString& key, CompositionValue initial);
    // Scenes also write back inputs that they lay out themselves.
    void SetOutput(const QString& key, const CompositionValue& value);
    void WriteBackInput(const QString& key, const CompositionValue& value);

private:
    QPalette fPalette;
    std::map<QString, CompositionValue> fInputs;
    std::map<QString, CompositionValue> fOutputs;
};

// Composition files are short texts: comment lines starting with '#', a line "scene <name>" naming the
// scene, and optional lines "input <key> = <number or text>" giving inputs their first values.
namespace UCompositions {
using SceneFactory = std::function<std::unique_ptr<TComposition>()>;
// Makes the scenes that the program knows known by name; main thread.
void RegisterScene(const QString& name, SceneFactory factory);
// The scene a file describes with its first values; null when the file cannot be read, names no
// known scene, or gives a value to a key the scene does not publish. The path may be one of the
// compiled-in resources (":/compositions/<name>").
std::unique_ptr<TComposition> Load(const QString& path);
// The path of a compiled-in composition by file name.
QString ResourcePath(const QString& fileName);
}  // namespace UCompositions
