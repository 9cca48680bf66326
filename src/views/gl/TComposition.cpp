/*
 * Keeps a scene's ports in two maps and builds scenes from composition files. A scene first
 * publishes its keys; after that the setters and getters find existing ports only and throw for
 * other keys. RegisterScene has to run before Load, which looks the scene's factory up by name,
 * lets it make the composition and then sets the file's values on it.
 */
#include "views/gl/TComposition.h"

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace {

std::runtime_error UnknownKey(const char* kind, const QString& key)
{
    // Both places are filled in one arg call, so a key that itself contains %1 or %2 is left as it
    // is.
    return std::runtime_error(
        QStringLiteral("The composition has no %1 port \"%2\"").arg(QLatin1String(kind), key).toStdString());
}

std::map<QString, UCompositions::SceneFactory>& Scenes()
{
    // Built on first use, so scenes can be registered while other globals are still being
    // initialised.
    static std::map<QString, UCompositions::SceneFactory> scenes;
    return scenes;
}

// The text 12 becomes the number 12, while "12" in quotes fails to parse, loses its quotes and
// stays a text.
CompositionValue ParseValue(const QString& text)
{
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber)
        return number;
    QString unquoted = text;
    if (unquoted.size() >= 2 && unquoted.startsWith(u'"') && unquoted.endsWith(u'"'))
        unquoted = unquoted.mid(1, unquoted.size() - 2);
    return unquoted;
}

}  // namespace

void TComposition::SetInput(const QString& key, const CompositionValue& value)
{
    const auto port = fInputs.find(key);
    if (port == fInputs.end())
        throw UnknownKey("input", key);
    // The new value may be of another type than the old one; InputNumber and InputText convert
    // when they read.
    port->second = value;
}

const CompositionValue& TComposition::GetInput(const QString& key) const
{
    const auto port = fInputs.find(key);
    if (port == fInputs.end())
        throw UnknownKey("input", key);
    return port->second;
}

const CompositionValue& TComposition::GetOutput(const QString& key) const
{
    const auto port = fOutputs.find(key);
    if (port == fOutputs.end())
        throw UnknownKey("output", key);
    return port->second;
}

double TComposition::InputNumber(const QString& key) const
{
    const CompositionValue& value = GetInput(key);
    if (const double* number = std::get_if<double>(&value))
        return *number;
    // A text that is no number reads as 0.
    if (const QString* text = std::get_if<QString>(&value))
        return text->toDouble();
    return 0;
}

QString TComposition::InputText(const QString& key) const
{
    const CompositionValue& value = GetInput(key);
    if (const QString* text = std::get_if<QString>(&value))
        return *text;
    if (const double* number = std::get_if<double>(&value))
        return QString::number(*number);
    return QString();
}

void TComposition::PublishInput(const QString& key, CompositionValue initial)
{
    // Publishing a key again resets it to the new initial value.
    fInputs[key] = std::move(initial);
}

void TComposition::PublishOutput(const QString& key, CompositionValue initial)
{
    fOutputs[key] = std::move(initial);
}

void TComposition::SetOutput(const QString& key, const CompositionValue& value)
{
    const auto port = fOutputs.find(key);
    if (port == fOutputs.end())
        throw UnknownKey("output", key);
    port->second = value;
}

void TComposition::WriteBackInput(const QString& key, const CompositionValue& value)
{
    SetInput(key, value);
}

namespace UCompositions {

void RegisterScene(const QString& name, SceneFactory factory)
{
    // A later registration under the same name replaces the earlier one.
    Scenes()[name] = std::move(factory);
}

std::unique_ptr<TComposition> Load(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return nullptr;
    static const QRegularExpression sceneLine(QStringLiteral("^scene\\s+(\\S+)\\s*$"));
    static const QRegularExpression inputLine(QStringLiteral("^input\\s+(\\S+)\\s*=\\s*(.*?)\\s*$"));
    std::unique_ptr<TComposition> composition;
    // Lines are read in order: the scene comes before the values it takes.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // A second scene line falls through to the input pattern, does not match it and makes the
        // file fail.
        if (const auto scene = sceneLine.match(line); scene.hasMatch() && !composition) {
            const auto factory = Scenes().find(scene.captured(1));
            if (factory == Scenes().end())
                return nullptr;
            composition = factory->second();
            continue;
        }
        const auto input = inputLine.match(line);
        // Checked here because SetInput would throw for an unpublished key, and Load answers null
        // instead.
        if (!composition || !input.hasMatch() || !composition->HasInput(input.captured(1)))
            return nullptr;
        composition->SetInput(input.captured(1), ParseValue(input.captured(2)));
    }
    // Still null when no line named a scene.
    return composition;
}

QString ResourcePath(const QString& fileName)
{
    return QStringLiteral(":/compositions/") + fileName;
}

}  // namespace UCompositions
