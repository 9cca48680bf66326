/*
 * Has ffmpeg encode a noisy tone, then overwrites bytes in place from the file's midpoint.
 */
#include "support/DamagedMovie.h"

#include "support/Shell.h"

#include <fstream>
#include <random>

std::filesystem::path MakeDamagedSoundMovie(const std::filesystem::path& folder)
{
    const std::filesystem::path movie = folder / "damaged.mkv";
    ShellOutput("ffmpeg -v error -y -f lavfi -i 'sine=f=300:d=4' -f lavfi -i 'anoisesrc=d=4:a=0.1' "
                "-filter_complex amix -ac 2 -c:a libmp3lame -b:a 128k " +
                Quoted(movie.string()));
    // Opening with both in and out keeps the contents; out alone would truncate them.
    std::fstream file(movie, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(std::filesystem::file_size(movie) / 2));
    // The fixed seed repeats the same bytes.
    std::mt19937 noise(7);
    for (int i = 0; i < 3000; ++i)
        file.put(char(noise()));
    return movie;
}
