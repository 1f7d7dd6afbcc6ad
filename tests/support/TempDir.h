// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <string>

namespace brisvel::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of a name inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Whole-file helpers for fixtures.
    static void WriteFile(const std::string& path, const std::string& bytes);
    static std::string ReadFile(const std::string& path);

  private:
    std::string path_;
};

// Sets an environment variable for the lifetime of the object and restores the old value after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value);
    // Unsets the variable for the scope.
    explicit ScopedEnv(const char* name);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::string old_;
    bool had_;
};

}  // namespace brisvel::test
