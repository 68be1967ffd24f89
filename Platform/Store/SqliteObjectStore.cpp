/*
 * Keeps objects as rows of JSON text in SQLite, with file contents beside them in a folder. Calls
 * arrive on the main thread, where arguments are checked and the current user is captured; the
 * database work then runs on the store's serial queue, and results return through the main queue.
 * configure must succeed first, since it opens the connection the other operations use without
 * checking it. Saves write new files before the row that names them and delete replaced files only
 * after the commit.
 */
#include "Platform/Store/SqliteObjectStore.h"

#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/PercentEncoding.h"

namespace platform {

namespace {

// Both fields and acl hold JSON text. seq grows with each insert and gives queries their
// oldest-first order; an update leaves it alone. The reference from pins to objects makes pinning
// an unknown id fail, and the pair as primary key keeps an object from being pinned twice under
// one name.
constexpr const char* kSchema = R"sql(
    CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS objects(
        seq INTEGER PRIMARY KEY AUTOINCREMENT,
        id TEXT NOT NULL UNIQUE,
        class TEXT NOT NULL,
        fields TEXT NOT NULL,
        acl TEXT NOT NULL);
    CREATE INDEX IF NOT EXISTS objects_by_class ON objects(class);
    CREATE TABLE IF NOT EXISTS pins(
        pin TEXT NOT NULL,
        object_id TEXT NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
        PRIMARY KEY(pin, object_id));
)sql";

// How a file field is kept inside an object's fields.
constexpr const char* kFileType = "File";

StoreError failure(StoreError::Code code, std::string description) {
    return {code, std::move(description)};
}

// One shared instance; callers wrap it in a StoreFailure, which copies it.
const StoreError& notConfigured() {
    static const StoreError error{StoreError::Code::notConfigured,
                                  "The object store is not configured: it needs the settings "
                                  "app.hostedStore.applicationId and app.hostedStore.clientKey"};
    return error;
}

// Takes the arguments by value because the block runs after the caller's variables are gone.
// Posting even when already on the main thread means a completion does not run inside the call
// that was given it, so early refusals and real results reach the caller in the same way.
template <class... Args, class Completion>
void answerOnMain(Completion completion, Args... args) {
    DispatchQueue::main()->async(
        [completion = std::move(completion), args...] { completion(args...); });
}

}  // namespace

// State used on the store's queue. Queued blocks share ownership of it, so they need not keep the
// store itself alive. The connection stays null until configure opens it.
struct SqliteObjectStore::Database {
    std::unique_ptr<SQLite::Database> connection;
    std::string filesFolder;

    std::string urlOf(const std::string& storedName) const {
        return "file://" + percentEncode(filesFolder + "/" + storedName,
                                         PercentAllowedSet::unreserved().adding("/"));
    }

    // The fields of a row as an object's contents.
    StoreObject::Contents contentsOf(const std::string& className, const std::string& id,
                                     const std::string& fieldsText, const std::string& aclText) const {
        StoreObject::Contents contents{.className = className, .objectId = id};
        // Text that does not parse counts as an object without fields, so one damaged row does not
        // fail a whole query.
        const auto fields = json::parse(fieldsText).value_or(Json::object());
        if (fields.is_object()) {
            for (const auto& [key, value] : fields.items()) {
                if (value.is_object() && json::string(value, "__type") == kFileType) {
                    auto stored = json::string(value, "stored").value_or("");
                    // The stored name becomes part of a path, so a field whose name could lead out
                    // of the files folder is left out of the contents.
                    if (!files::isSafeFileName(stored)) continue;
                    contents.files[key] = StoreFile::storedFile(
                        json::string(value, "name").value_or(""), stored, urlOf(stored));
                } else {
                    contents.values[key] = value;
                }
            }
        }
        // The access list is set for every row, even when its text does not parse; findObjects
        // relies on this when it dereferences acl.
        contents.acl = AccessList::fromJson(json::parse(aclText).value_or(Json()));
        return contents;
    }
};

ObjectStoreSettings ObjectStoreSettings::fromDeployment() {
    return {DeploymentSettings::string("app.hostedStore.applicationId").value_or(""),
            DeploymentSettings::string("app.hostedStore.clientKey").value_or("")};
}

// A store made here starts unconfigured, so configure has to succeed before its other operations
// do anything.
std::shared_ptr<SqliteObjectStore> SqliteObjectStore::shared() {
    static PerRootInstance<SqliteObjectStore> instance;
    return instance.get(
        [] { return std::make_shared<SqliteObjectStore>(AppFolders::library() + "/ObjectStore"); });
}

SqliteObjectStore::SqliteObjectStore(std::string folder)
    : folder_(std::move(folder)),
      queue_(DispatchQueue::create("platform.objectStore")),
      database_(std::make_shared<Database>()) {}

// Blocks queued earlier hold their own reference to the database, so they still run and still
// answer their completions after the store is gone.
SqliteObjectStore::~SqliteObjectStore() {
    // The connection closes on its queue, after the work still queued there.
    queue_->async([database = std::move(database_)] {});
}

StoreFailure SqliteObjectStore::configure(const ObjectStoreSettings& settings) {
    // Cleared first so that each failing path, the early return included, leaves the store
    // unconfigured, even if an earlier call had succeeded.
    configured_ = false;
    if (settings.applicationId.empty() || settings.clientKey.empty()) return notConfigured();
    StoreFailure result;
    // Waits for the queue, which is why the block may capture locals by reference and why the
    // result can be returned directly. Work queued earlier finishes first, so the caller blocks
    // for that long.
    queue_->sync([&] {
        try {
            auto& db = *database_;
            db.filesFolder = folder_ + "/files";
            if (auto error = files::createDirectories(db.filesFolder))
                throw std::runtime_error("cannot create " + db.filesFolder + ": " + error.message());
            // A repeated call keeps the open connection and only checks the settings again.
            if (!db.connection)
                db.connection = std::make_unique<SQLite::Database>(
                    folder_ + "/store.sqlite", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // SQLite leaves foreign keys unenforced by default and the setting belongs to the
            // connection, not the file. Without it pins could name objects that do not exist.
            db.connection->exec("PRAGMA foreign_keys = ON");
            db.connection->exec(kSchema);
            // The store belongs to the application and client key it was first opened with.
            const auto keyHash = sha256Hex(settings.applicationId + "\n" + settings.clientKey);
            SQLite::Statement read(*db.connection, "SELECT value FROM meta WHERE key = 'client'");
            // The first successful opening finds no row and claims the store; later ones must
            // produce the same hash. On a mismatch the connection stays open, but configured_
            // stays false and so the operations refuse to use it.
            if (read.executeStep()) {
                if (read.getColumn(0).getString() != keyHash)
                    result = failure(StoreError::Code::forbidden,
                                     "The object store belongs to another application id or client key");
            } else {
                SQLite::Statement write(*db.connection,
                                        "INSERT INTO meta(key, value) VALUES('client', ?)");
                write.bind(1, keyHash);
                write.exec();
            }
        } catch (const std::exception& e) {
            result = failure(StoreError::Code::storage, std::string("The object store cannot open: ") + e.what());
        }
    });
    configured_ = !result;
    return result;
}

void SqliteObjectStore::findObjects(const StoreQuery& query, FindCompletion completion) {
    if (!configured_) return answerOnMain(std::move(completion), StoreObjects{}, StoreFailure(notConfigured()));
    // The key is checked because it becomes part of a JSON path. Binding protects the SQL, but not
    // the syntax of the path inside the bound text.
    if (!isValidStoreName(query.className) ||
        (query.match == StoreQuery::Match::containedIn && !isValidStoreName(query.key)))
        return answerOnMain(std::move(completion), StoreObjects{},
                            StoreFailure(failure(StoreError::Code::invalid, "Invalid class or key in the query")));
    // The user is copied at the time of the call, so logging in or out while the query waits does
    // not change whose access is checked.
    queue_->async([database = database_, query, user = currentUser_, completion = std::move(completion)] {
        std::vector<StoreObject::Contents> rows;
        StoreFailure error;
        try {
            std::string sql = "SELECT o.id, o.fields, o.acl FROM objects o";
            // The pin is part of the join condition, and a pin holds an object once, so the join
            // narrows the result without repeating objects.
            if (query.pinName) sql += " JOIN pins p ON p.object_id = o.id AND p.pin = :pin";
            sql += " WHERE o.class = :class";
            // json_each turns one bound JSON array into rows, so the statement needs a single
            // parameter however many values are asked for. A key "room" is looked up at the path
            // "$.room".
            if (query.match == StoreQuery::Match::containedIn)
                sql += " AND json_extract(o.fields, :path) IN (SELECT value FROM json_each(:values))";
            sql += " ORDER BY o.seq";
            SQLite::Statement select(*database->connection, sql);
            if (query.pinName) select.bind(":pin", *query.pinName);
            select.bind(":class", query.className);
            if (query.match == StoreQuery::Match::containedIn) {
                select.bind(":path", "$." + query.key);
                select.bind(":values", json::serialize(Json(query.values)));
            }
            while (select.executeStep()) {
                auto contents = database->contentsOf(query.className, select.getColumn(0).getString(),
                                                     select.getColumn(1).getString(),
                                                     select.getColumn(2).getString());
                // Access is decided here and not in SQL. Rows the user may not read are dropped
                // silently: the caller gets fewer objects, not an error.
                if (contents.acl->canRead(user)) rows.push_back(std::move(contents));
            }
        } catch (const std::exception& e) {
            // A failure halfway must not hand out part of the result as if it were whole.
            rows.clear();
            error = failure(StoreError::Code::storage, std::string("The object store cannot query: ") + e.what());
        }
        // Only plain contents cross from the queue; the StoreObject instances are made on the main
        // thread, where they are used. The captured rows are const in this block, so each one is
        // copied before it is moved into its object.
        DispatchQueue::main()->async([rows = std::move(rows), error, completion] {
            StoreObjects objects;
            for (auto row : rows) objects.push_back(std::make_shared<StoreObject>(std::move(row)));
            completion(objects, error);
        });
    });
}

namespace {

// A save worked out on the store's queue: the row to write, the files to write first and the
// stored files the row no longer names.
struct SavePlan {
    StoreObject::Contents saved;
    Json fields = Json::object();
    std::vector<std::pair<std::string, std::string>> filesToWrite;  // stored name, bytes
    std::set<std::string> replacedFiles;
    bool isNew = false;
};

// Gathers the names of the files that a row's fields refer to, so that save can compare the row
// before and after.
std::set<std::string> storedNamesIn(const Json& fields) {
    std::set<std::string> names;
    for (const auto& [key, value] : fields.items())
        if (value.is_object() && json::string(value, "__type") == kFileType)
            names.insert(json::string(value, "stored").value_or(""));
    return names;
}

}  // namespace

void SqliteObjectStore::save(const StoreObjectPtr& object, SaveCompletion completion) {
    if (!configured_) return answerOnMain(std::move(completion), false, StoreFailure(notConfigured()));
    if (!object) return answerOnMain(std::move(completion), false,
                                     StoreFailure(failure(StoreError::Code::invalid, "No object to save")));
    if (currentUser_.empty())
        return answerOnMain(std::move(completion), false,
                            StoreFailure(failure(StoreError::Code::forbidden, "Nobody is logged in to the object store")));
    // Takes a snapshot on the main thread. The queue works on this copy, and the object itself is
    // touched again only in the final block on the main queue.
    auto contents = object->contents();
    bool valid = isValidStoreName(contents.className);
    for (const auto& key : contents.changedKeys) valid = valid && isValidStoreName(key);
    for (const auto& [key, value] : contents.values) valid = valid && isValidStoreName(key);
    // A file needs either bytes still to be written or a stored name fit to be joined to the files
    // folder. A null file makes the whole save invalid.
    for (const auto& [key, file] : contents.files)
        valid = valid && isValidStoreName(key) && file &&
                (file->pendingData() || files::isSafeFileName(file->storedName()));
    if (!valid)
        return answerOnMain(std::move(completion), false,
                            StoreFailure(failure(StoreError::Code::invalid, "Invalid class, key or file in the object")));

    queue_->async([database = database_, contents = std::move(contents), user = currentUser_,
                   object, completion = std::move(completion)]() mutable {
        SavePlan plan;
        StoreFailure error;
        try {
            auto& db = *database->connection;
            // Opened before the row is read, so the access check and the write belong to one
            // transaction. Any exception thrown before the commit destroys it uncommitted, which
            // rolls the database back.
            SQLite::Transaction transaction(db);
            Json storedFields = Json::object();
            AccessList acl;
            // An empty id means the object has never been saved. It gets its id here, and without
            // an access list of its own it becomes readable by everyone and writable by the
            // current user.
            if (contents.objectId.empty()) {
                plan.isNew = true;
                contents.objectId = makeTrimmedUuidString();
                acl = contents.acl.value_or(AccessList::publicReadOwnerWrite(user));
            } else {
                SQLite::Statement read(db, "SELECT class, fields, acl FROM objects WHERE id = ?");
                read.bind(1, contents.objectId);
                if (!read.executeStep())
                    throw StoreError{StoreError::Code::notFound, "No object " + contents.objectId};
                if (read.getColumn(0).getString() != contents.className)
                    throw StoreError{StoreError::Code::invalid, "The object is of another class"};
                storedFields = json::parse(read.getColumn(1).getString()).value_or(Json::object());
                acl = AccessList::fromJson(json::parse(read.getColumn(2).getString()).value_or(Json()));
                // Checks the stored list before the object's own list may replace it. In the other
                // order a user without access could grant it to themselves in the same save.
                if (!acl.canWrite(user))
                    throw StoreError{StoreError::Code::forbidden, "The access list refuses " + user + " writing this object"};
                if (contents.aclChanged && contents.acl) acl = *contents.acl;
            }
            // A new object takes every field, a stored one only those set since.
            plan.fields = storedFields;
            auto keys = contents.changedKeys;
            if (plan.isNew) {
                for (const auto& [key, value] : contents.values) keys.insert(key);
                for (const auto& [key, file] : contents.files) keys.insert(key);
            }
            for (const auto& key : keys) {
                // A key present in both maps is taken as a plain value.
                if (auto value = contents.values.find(key); value != contents.values.end()) {
                    plan.fields[key] = value->second;
                } else if (auto file = contents.files.find(key); file != contents.files.end()) {
                    // New bytes always go under a fresh generated name, so they never overwrite a
                    // file the current row still names. A file already stored keeps its name and
                    // is not written again.
                    auto stored = file->second->isStored() ? file->second->storedName() : makeTrimmedUuidString();
                    if (!file->second->isStored()) plan.filesToWrite.emplace_back(stored, *file->second->pendingData());
                    plan.fields[key] = Json{{"__type", kFileType}, {"name", file->second->name()}, {"stored", stored}};
                }
            }
            // Compares names, not keys, so a file moved from one field to another still counts as
            // kept. If the row named x and y and now names y and z, only x is replaced.
            const auto kept = storedNamesIn(plan.fields);
            for (const auto& name : storedNamesIn(storedFields))
                if (!kept.count(name)) plan.replacedFiles.insert(name);

            // Written before the row, so a committed row does not name a file that was never
            // written. A failed write throws and takes the transaction back.
            for (const auto& [name, bytes] : plan.filesToWrite)
                if (auto failed = files::writeFileAtomically(database->filesFolder + "/" + name, bytes))
                    throw StoreError{StoreError::Code::storage, "Cannot write a file: " + failed.message()};
            // Both statements take their parameters in the same order, so one set of binds serves
            // the insert and the update.
            SQLite::Statement write(db, plan.isNew
                                            ? "INSERT INTO objects(fields, acl, id, class) VALUES(?, ?, ?, ?)"
                                            : "UPDATE objects SET fields = ?, acl = ? WHERE id = ? AND class = ?");
            write.bind(1, json::serialize(plan.fields));
            write.bind(2, json::serialize(acl.toJson()));
            write.bind(3, contents.objectId);
            write.bind(4, contents.className);
            write.exec();
            transaction.commit();
            // Goes through the same conversion as a query, so the saved object gets the same file
            // URLs that findObjects would give.
            plan.saved = database->contentsOf(contents.className, contents.objectId,
                                              json::serialize(plan.fields), json::serialize(acl.toJson()));
            // Waits until after the commit, because a rolled-back row would still need its old
            // files. Another object may name the same stored file, so a file is removed only when
            // its name appears in no row's fields.
            for (const auto& name : plan.replacedFiles) {
                SQLite::Statement used(db, "SELECT 1 FROM objects WHERE instr(fields, ?) > 0 LIMIT 1");
                used.bind(1, name);
                if (!used.executeStep()) files::removeItem(database->filesFolder + "/" + name);
            }
        } catch (const StoreError& refused) {
            error = refused;
        } catch (const std::exception& e) {
            error = failure(StoreError::Code::storage, std::string("The object store cannot save: ") + e.what());
        }
        if (error)
            for (const auto& [name, bytes] : plan.filesToWrite) files::removeItem(database->filesFolder + "/" + name);
        // The object is updated before the completion runs, so the completion already sees the new
        // id and file URLs. After a failure the object is left as it was.
        DispatchQueue::main()->async([object, saved = std::move(plan.saved), error, completion]() mutable {
            if (!error) object->replaceContents(std::move(saved));
            completion(!error, error);
        });
    });
}

void SqliteObjectStore::pin(const StoreObjects& objects, const std::string& pinName,
                            SaveCompletion completion) {
    if (!configured_) return answerOnMain(std::move(completion), false, StoreFailure(notConfigured()));
    std::vector<std::string> ids;
    // Null entries are skipped, but a single object without an id refuses the whole call. An empty
    // list with a valid pin name succeeds and changes nothing.
    for (const auto& object : objects)
        if (object) ids.push_back(object->objectId());
    bool valid = !pinName.empty();
    for (const auto& id : ids) valid = valid && !id.empty();
    if (!valid)
        return answerOnMain(std::move(completion), false,
                            StoreFailure(failure(StoreError::Code::invalid, "Only saved objects go into a named pin")));
    queue_->async([database = database_, ids = std::move(ids), pinName, completion = std::move(completion)] {
        StoreFailure error;
        try {
            // One transaction covers the whole list, so either all the objects are pinned or none
            // is.
            SQLite::Transaction transaction(*database->connection);
            for (const auto& id : ids) {
                // OR IGNORE passes over an object already in the pin, which makes repeated pinning
                // harmless. It does not cover foreign keys: an id missing from objects still
                // throws, and the pins added before it are rolled back.
                SQLite::Statement insert(*database->connection,
                                         "INSERT OR IGNORE INTO pins(pin, object_id) VALUES(?, ?)");
                insert.bind(1, pinName);
                insert.bind(2, id);
                insert.exec();
            }
            transaction.commit();
        } catch (const std::exception& e) {
            error = failure(StoreError::Code::notFound, std::string("The object store cannot pin: ") + e.what());
        }
        answerOnMain(completion, !error, error);
    });
}

}  // namespace platform
