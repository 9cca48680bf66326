/*
 * Builds AIFF, AIFF-C and WAVE files whose chunks, order and damage a test spells out as strings.
 * Write turns those strings into the arguments of a python script, which takes its samples from a
 * 16-bit WAVE file and writes the finished file. The script is stored once, when the shared
 * instance is made, and run anew for each file.
 */
#pragma once

#include "ItemFiles.h"

#include <string>
#include <vector>

// Sound files with markers, regions and damage of our choosing, written chunk by chunk by a small
// python writer over the samples of a 16-bit WAVE file: the chunks are given in file order, each as
// NAME:ARGUMENTS (see the writer's first lines).
class MarkedSoundFiles {
public:
    // Made on first use and kept until the program ends, so the script is written once for all
    // tests that share it.
    static MarkedSoundFiles& Shared()
    {
        static MarkedSoundFiles files;
        return files;
    }

    // FORM is aiff, aifc or wave; `source` a 16-bit WAVE file.
    std::filesystem::path Write(const std::filesystem::path& out, const std::string& form,
                                const std::vector<std::string>& chunks,
                                const std::filesystem::path& source = std::filesystem::path())
    {
        // The command is one shell line, so paths and chunks are quoted: they hold spaces, as in
        // "rgn " or "Quiet Take.wav". An empty `source` stands for Music().
        std::string command = "python3 " + Quoted(fWriter.string()) + " " +
                              Quoted((source.empty() ? Music() : source).string()) + " " +
                              Quoted(out.string()) + " " + form;
        for (const std::string& chunk : chunks)
            command += " " + Quoted(chunk);
        ShellOutput(command);
        // Handing back `out` lets a test open the file in the same expression that writes it.
        return out;
    }
    // Three seconds of 16-bit stereo music at 44.1 kHz: 132,300 frames.
    std::filesystem::path Music() { return SoxFiles::Shared().Make("marked-source.wav", "-b 16 -e signed"); }

private:
    // The folder member already exists when this body runs, so the script can be placed in it.
    MarkedSoundFiles()
    {
        fWriter = fFolder / "marked.py";
        WriteText(fWriter, kWriter);
    }

    // A cut leaves the size field at the full length: SSND:1 over Music() declares 529,208 bytes
    // (two 4-byte fields and 132,300 frames of 4) but stores 529,207. Sizes are signed in the AIFF
    // forms, which lets bad:JUNK@-8 through, and the pad byte follows the declared size. COMM:0
    // changes the channel field alone; the frame count still comes from the source.
    static constexpr const char* kWriter = R"PY(import struct, sys, wave

# marked.py SOURCE.wav OUT FORM CHUNK...   FORM: aiff, aifc, wave
# CHUNK: COMM[:channels[:compression]]  SSND[:cut[:offset]]  data[:cut]  fmt[:tag[:channels]]
#        MARK:id@pos@name,...   APPL:number@name@startid@endid,...   regn:start@end@extra@name,...
#        cue:id@pos[@chunk],...   adtl:ltxt@id@length@purpose,labl@id@text,...   INFO:text
#        bad:ID@size (a chunk whose size field is `size`, with no data)
src, out, form = sys.argv[1], sys.argv[2], sys.argv[3]
chunks = sys.argv[4:]
w = wave.open(src)
channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
frames = w.readframes(w.getnframes())
big = form != 'wave'
E = '>' if big else '<'

def samples(data):
    if not big:
        return data
    return b''.join(data[i:i + width][::-1] for i in range(0, len(data), width))

def ext80(value):
    import math
    m, e = math.frexp(value)
    return struct.pack('>HQ', 16383 + e - 1, int(m * (1 << 64)))

def pascal(text, pad):
    b = text.encode('latin-1')
    s = bytes([len(b)]) + b
    return s + b'\0' if pad and len(s) % 2 else s

def chunk(cid, data, size=None):
    size = len(data) if size is None else size
    body = cid.encode('latin-1') + struct.pack(E + ('i' if big else 'I'), size) + data
    return body + (b'\0' if size % 2 else b'')

def fields(spec):
    return [item.split('@') for item in spec.split(',')] if spec else []

body = b''
for spec in chunks:
    name, _, arg = spec.partition(':')
    if name == 'COMM':
        a = arg.split(':') if arg else []
        ch = int(a[0]) if a and a[0] else channels
        data = struct.pack('>hIh', ch, len(frames) // (channels * width), width * 8) + ext80(rate)
        if form == 'aifc':
            data += (a[1] if len(a) > 1 else 'NONE').encode() + pascal('not compressed', True)
        body += chunk('COMM', data)
    elif name in ('SSND', 'data'):
        data = samples(frames)
        a = arg.split(':') if arg else []
        if name == 'SSND':
            # The offset of the first sample past the chunk's two fields, the bytes between them filler.
            offset = int(a[1]) if len(a) > 1 else 0
            data = struct.pack('>II', offset, 0) + b'\x5a' * offset + data
        cut = int(a[0]) if a and a[0] else 0
        body += chunk(name, data[:len(data) - cut], len(data))
    elif name == 'fmt':
        a = arg.split(':') if arg else []
        tag = int(a[0]) if a and a[0] else 1
        ch = int(a[1]) if len(a) > 1 else channels
        body += chunk('fmt ', struct.pack('<HHIIHH', tag, ch, rate, rate * ch * width, ch * width, width * 8))
    elif name == 'MARK':
        marks = fields(arg)
        data = struct.pack('>H', len(marks))
        for mid, pos, text in marks:
            data += struct.pack('>hI', int(mid), int(pos)) + pascal(text, True)
        body += chunk('MARK', data)
    elif name == 'APPL':
        regions = fields(arg)
        data = b'auFM' + struct.pack('>H', len(regions))
        for number, text, start, end in regions:
            data += struct.pack('>h', int(number)) + pascal(text, False) + struct.pack('>hh', int(start), int(end)) + bytes(8)
        body += chunk('APPL', data)
    elif name == 'regn':
        regions = fields(arg)
        data = struct.pack(E + 'I', len(regions))
        for start, end, extra, text in regions:
            record = bytes(16) + struct.pack(E + 'qqq', int(start), int(end), int(extra)) + bytes(16)
            data += (record + pascal(text, False)).ljust(88, b'\0')
        body += chunk('regn', data)
    elif name == 'cue':
        points = fields(arg)
        data = struct.pack('<I', len(points))
        for point in points:
            target = point[2] if len(point) > 2 else 'data'
            data += struct.pack('<II', int(point[0]), int(point[1])) + target.encode() + struct.pack('<III', 0, 0, int(point[1]))
        body += chunk('cue ', data)
    elif name == 'adtl':
        data = b'adtl'
        for entry in fields(arg):
            if entry[0] == 'ltxt':
                sub = struct.pack('<II', int(entry[1]), int(entry[2])) + entry[3].encode() + bytes(8)
            else:
                sub = struct.pack('<I', int(entry[1])) + entry[2].encode() + b'\0'
            data += chunk(entry[0], sub)
        body += chunk('LIST', data)
    elif name == 'INFO':
        body += chunk('LIST', b'INFO' + chunk('INAM', arg.encode() + b'\0'))
    elif name == 'bad':
        cid, size = arg.split('@')
        body += chunk(cid, b'', int(size))
    else:
        raise SystemExit('unknown chunk ' + spec)

if form == 'wave':
    head = b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WAVE'
else:
    head = b'FORM' + struct.pack('>I', 4 + len(body)) + (b'AIFC' if form == 'aifc' else b'AIFF')
open(out, 'wb').write(head + body)
)PY";
    // Kept as a member because each Write runs the script from this folder. In the script, a
    // 'regn' record is 56 bytes of fields and a length-prefixed name, filled up to 88, so a name
    // has room for 31 characters. The rate is stored as an 80-bit float: 44,100 is 0.6729 times 2
    // to the 16th, giving the exponent 16383 + 15.
    TempFolder fFolder;
    std::filesystem::path fWriter;
};
