#pragma once
// A diagnostic for controllers that are about to go away: it records weak
// references to the controller's view tree and to extra objects, waits, and
// then reports in one text every recorded object still alive (or only the
// controller, when the controller itself is still alive) to the
// application's reporter.
//
// Report lines read "<type name> --- <path>", paths being the owner's type
// name followed by ".<type name>" for every step down the view tree. A view
// already listed hides its live subviews. At most maxReportCount lines are
// listed; reaching the limit adds a line "......".

#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// Controllers and views that answer true are skipped (a view together with
// its subviews).
class ViewLeakDetect_ViewProtocol {
public:
    virtual ~ViewLeakDetect_ViewProtocol() = default;
    virtual bool ld_ignored() const = 0;
};

class ViewLeakDetect {
public:
    // One object to watch, held weakly, with its type name taken now.
    struct Watched {
        std::weak_ptr<const void> object;
        std::string typeName;
        std::string description;  // its printed value
    };
    template <class T>
    static Watched watch(const std::shared_ptr<T>& object) {
        return {object, typeNameOf(*object), describe(*object)};
    }

    struct ViewInfo {
        std::string path;
        std::weak_ptr<const void> objcect;
        std::string typeName;
    };

    static std::function<void(const std::string&)>& reporter();
    static int& maxReportCount();  // 5 at start

    // Both return at once; the check runs after `delay` seconds on the main
    // queue.
    static void checkController(const std::shared_ptr<pf::ViewController>& controller,
                                const std::vector<Watched>& objects, double delay);
    static void checkObjects(const Watched& owner, const std::vector<Watched>& objects, double delay);

    // The runtime type's name without namespaces.
    template <class T>
    static std::string typeNameOf(const T& object) {
        return pf::demangledTypeName(typeid(object));
    }
    // "<TypeName: 0x…>", the printed value of an object.
    template <class T>
    static std::string describe(const T& object) {
        return describeAddress(typeNameOf(object), &object);
    }

private:
    static std::string describeAddress(const std::string& typeName, const void* address);
    static void recordViews(const pf::ViewPtr& view, const std::string& prefix, std::vector<ViewInfo>& records);
    static std::string report(const std::vector<ViewInfo>& records, bool skipListedPrefixes);
};
