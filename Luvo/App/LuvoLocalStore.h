// The local store of remembered logins and viewed rooms (<Documents>/CoreDataModel.sqlite over the
// package's schema), opened on first use. When it cannot be opened the run goes on without it:
// context() answers null from then on. The delegate holds it. Main thread only.
#pragma once

#include <QString>

#include <memory>

class ManagedObjectContext;

class LuvoLocalStore {
public:
    LuvoLocalStore();
    ~LuvoLocalStore();

    ManagedObjectContext* context();
    // Writes the changes, if any (at termination).
    void save();

    // The package's store schema ("Model", type "momd").
    static QString managedObjectModel();
    static QString persistentStorePath(); // <Documents>/CoreDataModel.sqlite

private:
    std::unique_ptr<ManagedObjectContext> context_;
    bool openFailed_ = false;
};
