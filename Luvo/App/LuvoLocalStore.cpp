#include "Luvo/App/LuvoLocalStore.h"

#include "platform/bundle.h"
#include "platform/coredata/managed_object_context.h"
#include "platform/diagnostics.h"
#include "platform/sandbox.h"

#include <QDir>
#include <QFile>

LuvoLocalStore::LuvoLocalStore() = default;

LuvoLocalStore::~LuvoLocalStore() = default;

QString LuvoLocalStore::persistentStorePath()
{
    return QDir(Sandbox::documentsPath()).filePath(QStringLiteral("CoreDataModel.sqlite"));
}

QString LuvoLocalStore::managedObjectModel()
{
    QFile model(Bundle::pathForResource(QStringLiteral("Model"), QStringLiteral("momd")));
    if (!model.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(model.read(64 * 1024));
}

ManagedObjectContext* LuvoLocalStore::context()
{
    if (context_ || openFailed_)
        return context_.get();
    QString error;
    const QString model = managedObjectModel();
    if (model.isEmpty())
        error = QStringLiteral("the store model is missing from the package");
    else
        context_ = ManagedObjectContext::open(persistentStorePath(), model, &error);
    if (!context_) {
        // The store only holds histories: the run goes on without them.
        openFailed_ = true;
        LUVO_LOG(QStringLiteral("Unresolved error %1, %2").arg(error, persistentStorePath()));
    }
    return context_.get();
}

void LuvoLocalStore::save()
{
    if (!context_ || !context_->hasChanges())
        return;
    QString error;
    if (!context_->save(&error))
        LUVO_LOG(QStringLiteral("Unresolved error %1, %2").arg(error, persistentStorePath()));
}
