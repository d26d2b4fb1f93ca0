/*
 * Turns resource names into paths, reads whole files and splits paths as plain strings. Lookup
 * goes through the search folders and checks the disk, while reading takes a path as given and
 * does no search, so a caller resolves the name first. Names from downloaded files go through
 * resolveInside, which works from its arguments and the disk, not from the search folders.
 */
#include "native/src/giftengine/scene/FileUtils.h"

#include "native/src/giftengine/scene/MessageBox.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace scene2d {

namespace fs = std::filesystem;

FileUtils& FileUtils::instance()
{
    static FileUtils utils;
    return utils;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const
{
    if (name.empty() || name.front() == '/')
        return name;
    for (const std::string& folder : searchPaths_) {
        // An empty search folder tries the name as it is, relative to the working directory.
        std::string candidate = folder.empty() ? name : folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return candidate;
    }
    return name;
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& name, const std::string& relativeFile)
{
    // Only '/' counts here: "c.png" beside "a/b.plist" gives "a/c.png". The result is not checked
    // on disk.
    const size_t slash = relativeFile.find_last_of('/');
    if (slash == std::string::npos)
        return name;
    return relativeFile.substr(0, slash + 1) + name;
}

std::optional<std::vector<unsigned char>> FileUtils::getFileData(const std::string& path) const
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::vector<unsigned char> bytes;
    bool ok = false;
    if (file) {
        struct stat info {};
        // Type and size come from the open handle, so they describe the very file that is read,
        // and the limit is checked before the buffer is allocated.
        if (::fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) <= kMaxFileBytes) {
            bytes.resize(size_t(info.st_size));
            // A short read counts as failure; an empty file succeeds with no bytes.
            ok = std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
        }
    }
    if (!ok) {
        if (popupNotify_)
            messageBox("Get data from file(" + path + ") failed!", "Notification");
        return std::nullopt;
    }
    return bytes;
}

bool FileUtils::isFileReadable(const std::string& path) const
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    return file != nullptr;
}

std::string FileUtils::folderOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    // "/a.png" gives "" too, the same as a path with no separator.
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string FileUtils::fileNameOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::optional<std::string> FileUtils::resolveInside(const std::string& folder, const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return std::nullopt;
    // Both separators count: files made elsewhere may use either.
    size_t start = 0;
    // The bound includes name.size(), so a trailing separator ends in one empty component, which
    // passes. Only a whole ".." is refused: "a..b" is kept.
    while (start <= name.size()) {
        const size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return std::nullopt;
        start = end + 1;
    }
    std::string joined = folder.empty() ? name : folder + "/" + name;
    // A link inside the package may still point out of it: compare the resolved paths.
    std::error_code error;
    // The weak form accepts paths whose last parts do not exist yet.
    const fs::path base = fs::weakly_canonical(folder.empty() ? fs::path(".") : fs::path(folder), error);
    if (error)
        return std::nullopt;
    const fs::path target = fs::weakly_canonical(joined, error);
    if (error)
        return std::nullopt;
    // Compares whole components, so with base "/pkg/gift" a target in "/pkg/gift2" is refused,
    // though its string starts the same.
    auto [baseEnd, targetIt] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    if (baseEnd != base.end())
        return std::nullopt;
    return joined;
}

} // namespace scene2d
