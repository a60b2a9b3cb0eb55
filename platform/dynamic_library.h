#pragma once
// A shared library opened on first use instead of linked with the program, its entry points
// bound by name. The library stays open for the life of the process.
#include <dlfcn.h>

#include <string>

namespace vantrel::dynamic {

class Library {
public:
    explicit Library(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            const char* why = dlerror();
            why_ = why ? why : soname;
        }
    }

    bool opened() const { return handle_ != nullptr; }
    // The loader's own text when the library could not be opened.
    const std::string& why() const { return why_; }

    // Binds one entry point; complete() says whether every one bound so far was found.
    template <typename Fn>
    void bind(Fn*& entry, const char* name) {
        void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
        complete_ = complete_ && symbol != nullptr;
        entry = reinterpret_cast<Fn*>(symbol);
    }
    bool complete() const { return complete_; }

private:
    void* handle_;
    std::string why_;
    bool complete_ = true;
};

}  // namespace vantrel::dynamic
