/*
 * Makes property lists by pasting a Python expression into a generated script, and recordings by
 * renaming what WriteRecording leaves. The script and its PNG live in a temporary folder, while
 * the result lands at the path the caller names.
 */
#include "support/streams/KavriArchive.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

void RunPlistScript(const fs::path& target, const std::string& folder, const std::string& body)
{
    const TempFolder work;
    const fs::path picture = work / "preview.png";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48 -frames:v 1 " + Quoted(picture.string()));
    // `body` goes in as source, so it can use `A`, `png` and the imported modules; an error in it
    // stops the script before anything is written beside the target.
    const std::string script = "import datetime, os, plistlib, sys\n"
                               "A = sys.argv[1]\n"
                               "png = open(sys.argv[3], 'rb').read()\n"
                               "root = " +
                               body +
                               "\n"
                               "with open(sys.argv[2] + '.part', 'wb') as f:\n"
                               "    plistlib.dump(root, f)\n"
                               "os.replace(sys.argv[2] + '.part', sys.argv[2])\n";
    WriteText(work / "make.py", script);
    ShellOutput("python3 " + Quoted((work / "make.py").string()) + " " + Quoted(folder) + " " +
                Quoted(target.string()) + " " + Quoted(picture.string()));
}

}  // namespace

void WriteKavriArchive(const fs::path& archive, const std::string& pythonRoot)
{
    RunPlistScript(archive / "Kavri Archive.xml", archive.string(), pythonRoot);
}

void WriteKavriPropertyList(const fs::path& file, const std::string& pythonRoot)
{
    RunPlistScript(file, file.parent_path().string(), pythonRoot);
}

fs::path WriteKavriRecording(const fs::path& folder, const std::string& name, const RecordingSpec& spec)
{
    const Recording made = WriteRecording(folder, name, spec);
    const fs::path base = folder / name;
    // Only the stream is renamed, since the index already bears its final name. Appending the
    // extension as text keeps a name with a dot whole: "a.b" becomes "a.b.mpg".
    fs::rename(made.ts, base.string() + ".mpg");
    return base;
}
