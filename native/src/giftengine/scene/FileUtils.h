// File access of the scene layer: resource search folders, full paths, bounded whole-file
// reads, and keeping downloaded names inside their package folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace scene2d {

class FileUtils {
public:
    // Largest file the scene layer reads whole; gift files are far smaller.
    static constexpr size_t kMaxFileBytes = 64u << 20;

    static FileUtils& instance();

    // Folders searched, in order, for a relative resource name (the application package).
    void setSearchPaths(std::vector<std::string> paths) { searchPaths_ = std::move(paths); }
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }

    // An absolute path as it is; a relative name: the first search folder holding it, else the
    // name itself (so that the later open fails).
    std::string fullPathForFilename(const std::string& name) const;
    // `name` in the folder of `relativeFile` (a file path).
    static std::string fullPathFromRelativeFile(const std::string& name, const std::string& relativeFile);

    // Reads the whole file, up to kMaxFileBytes; none when it cannot be read or is larger.
    // A failure shows the message box while popup notification is on.
    std::optional<std::vector<unsigned char>> getFileData(const std::string& path) const;
    bool isFileReadable(const std::string& path) const;

    void setPopupNotify(bool on) { popupNotify_ = on; }
    bool isPopupNotify() const { return popupNotify_; }

    // The folder part of a path, up to (not including) the later of its last '/' and '\';
    // "" when it has neither.
    static std::string folderOf(const std::string& path);
    // The part after the later of the last '/' and '\'.
    static std::string fileNameOf(const std::string& path);

    // `name` (from a downloaded file) joined to `folder` when it stays inside it: relative, no
    // ".." component, and no link leading out. None otherwise.
    static std::optional<std::string> resolveInside(const std::string& folder, const std::string& name);

private:
    std::vector<std::string> searchPaths_;
    bool popupNotify_ = true;
};

} // namespace scene2d
