// The files of a file manager, for the scripts that drive the program from outside: a window titled
// "Files to drag" whose whole face starts a drag of the files named on the command line when pressed.
#include "platform/windowing/DragDrop.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include <string>
#include <utility>
#include <vector>

namespace {

class FileSource : public QLabel {
public:
    explicit FileSource(std::vector<std::string> files) : fFiles(std::move(files))
    {
        setWindowTitle(QStringLiteral("Files to drag"));
        setText(QStringLiteral("Drag from here"));
        setAlignment(Qt::AlignCenter);
        resize(240, 160);
    }

protected:
    void mousePressEvent(QMouseEvent*) override { platform::RunDrag(this, fFiles, QPixmap()); }

private:
    std::vector<std::string> fFiles;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        files.emplace_back(argv[i]);
    FileSource source(std::move(files));
    source.show();
    return QApplication::exec();
}
