/*
 * Finds files through resolvers supplied by the caller and turns them into segments, styles and
 * DLS collections. Styles and collections share getCached, which looks for the GUID first and
 * loads on a miss; segments are loaded anew on each request. One recursive lock guards the
 * resolver list and both caches, while parsing runs outside it. With autodownload set,
 * DmLoader_getSegment also downloads what the segment needs, which leads back into the other two
 * getters.
 */
#include "loader.h"

#include "thread/recursivemutex.h"
#include "util/refcount.h"
#include "util/text.h"

struct DmLoader {
  uint64_t reference_count; /* changed with atomic operations only */
  // Guards the resolver list and both caches. The autodownload flag is set at creation and read
  // without the lock.
  DmRecursiveMutex lock;
  bool autodownload;
  DmResolverList resolvers;
  DmStyleCache style_cache;
  DmDlsCache dls_cache;
};

namespace {

// The resolvers run under the lock; the first one that has the file wins.
void* resolve(DmLoader* loader, const char* name, size_t* length) {
  // To the callers a failed lock looks the same as a file that was not found, since both give
  // null.
  if (DmRecursiveMutex_lock(&loader->lock) != DmResult_SUCCESS) return nullptr;
  void* block = nullptr;
  for (uint64_t i = 0; i < loader->resolvers.length && block == nullptr; ++i) {
    const DmResolver& resolver = loader->resolvers.data[i];
    *length                    = 0;
    // The block ends up with Dm_free or with a parser that takes it over, so a resolver has to
    // allocate it with Dm_alloc.
    block                      = resolver.resolve(resolver.context, name, length);
  }
  DmRecursiveMutex_unlock(&loader->lock);
  return block;
}

// What differs between the style and the collection paths of the cached getters.
template <typename Object, typename Cache>
struct CachedKind {
  // Both texts are printf formats with exactly one %s: `notFound` is given the reference's name,
  // `loading` its file.
  const char* notFound;
  const char* loading;
  DmResult (*create)(Object**);
  Object* (*retain)(Object*);
  void (*release)(Object*);
  DmResult (*parse)(Object*, void*, size_t);
  DmResult (*add)(Cache*, Object*);
};

template <typename Object, typename Cache>
DmResult getCached(DmLoader* loader, Cache* cache, const CachedKind<Object, Cache>& kind,
                   const DmReference* reference, Object** out) {
  if (loader == nullptr || reference == nullptr || out == nullptr) return DmResult_INVALID_ARGUMENT;
  *out = nullptr;
  // Checked before the cache, so a reference without a file is refused even if its GUID is already
  // loaded.
  if (reference->file == nullptr) return DmResult_NOT_FOUND;

  if (DmRecursiveMutex_lock(&loader->lock) != DmResult_SUCCESS) return DmResult_MUTEX_ERROR;
  for (uint64_t i = 0; i < cache->length; ++i) {
    Object* cached = cache->data[i];
    // The GUID alone decides a hit; the file name is not compared. The object is retained before
    // the lock is given up, while the cache still holds it.
    if (DmGuid_equals(&cached->guid, &reference->guid)) {
      *out = kind.retain(cached);
      DmRecursiveMutex_unlock(&loader->lock);
      return DmResult_SUCCESS;
    }
  }
  DmRecursiveMutex_unlock(&loader->lock);

  size_t length = 0;
  // The lock is free again at this point. resolve takes it for its own run, and parsing then goes
  // on without it.
  void* block   = resolve(loader, reference->file, &length);
  if (block == nullptr) {
    Dm_report(DmLogLevel_DEBUG, kind.notFound, DmInt_text(reference->name));
    return DmResult_NOT_FOUND;
  }
  Object* object  = nullptr;
  DmResult result = kind.create(&object);
  if (result != DmResult_SUCCESS) {
    // No parser has taken the block yet, so it is freed here. Once kind.parse has been called the
    // block belongs to the object, so the later error paths release only the object.
    Dm_free(block);
    return result;
  }
  Dm_report(DmLogLevel_DEBUG, kind.loading, reference->file);
  result = kind.parse(object, block, length);
  if (result != DmResult_SUCCESS) {
    kind.release(object);
    return result;
  }

  if (DmRecursiveMutex_lock(&loader->lock) != DmResult_SUCCESS) {
    kind.release(object);
    return DmResult_MUTEX_ERROR;
  }
  // After a successful add the reference from create is not dropped but stays behind for the
  // cache; the retain below adds the caller's own. If the add fails, releasing that first
  // reference is all the cleanup needed.
  result = kind.add(cache, object);
  DmRecursiveMutex_unlock(&loader->lock);
  if (result != DmResult_SUCCESS) {
    kind.release(object);
    return result;
  }
  *out = kind.retain(object);
  return DmResult_SUCCESS;
}

// Gives the collection's release the exact signature that the `release` member of CachedKind asks
// for.
void releaseDls(DmDls* dls) {
  DmDls_release(dls);
}

// The members are filled by position, so this order and the one below must follow the declaration
// of CachedKind.
const CachedKind<DmStyle, DmStyleCache> kStyleKind{"DmLoader: Style '%s' not found",
                                                   "DmLoader: Loading style '%s'",
                                                   DmStyle_create,
                                                   DmStyle_retain,
                                                   DmStyle_release,
                                                   DmStyle_parse,
                                                   DmStyleCache_add};
const CachedKind<DmDls, DmDlsCache> kDlsKind{"DmLoader: DLS collection '%s' not found",
                                             "DmLoader: Loading DLS collection '%s'",
                                             DmDls_create,
                                             DmDls_retain,
                                             releaseDls,
                                             DmDls_parse,
                                             DmDlsCache_add};

}  // namespace

extern "C" DmResult DmLoader_create(DmLoader** out, DmLoaderOptions options) {
  if (out == nullptr) return DmResult_INVALID_ARGUMENT;
  auto* loader = static_cast<DmLoader*>(Dm_alloc(sizeof(DmLoader)));
  if (loader == nullptr) return DmResult_MEMORY_EXHAUSTED;
  // The lock is set up before the other members, so a failure here leaves only the bare block to
  // free.
  if (DmRecursiveMutex_init(&loader->lock) != DmResult_SUCCESS) {
    Dm_free(loader);
    return DmResult_MUTEX_ERROR;
  }
  DmInt_refInit(&loader->reference_count);
  loader->autodownload = (options & DmLoader_DOWNLOAD) != 0;
  DmResolverList_init(&loader->resolvers);
  DmStyleCache_init(&loader->style_cache);
  DmDlsCache_init(&loader->dls_cache);
  *out = loader;
  return DmResult_SUCCESS;
}

extern "C" DmLoader* DmLoader_retain(DmLoader* loader) {
  if (loader == nullptr) return nullptr;
  DmInt_refAdd(&loader->reference_count);
  return loader;
}

extern "C" void DmLoader_release(DmLoader* loader) {
  // DmInt_refDrop gives the count that remains, so only the release of the last reference goes on
  // to tear the loader down.
  if (loader == nullptr || DmInt_refDrop(&loader->reference_count) != 0) return;
  DmRecursiveMutex_destroy(&loader->lock);
  DmStyleCache_free(&loader->style_cache);
  DmDlsCache_free(&loader->dls_cache);
  DmResolverList_free(&loader->resolvers);
  Dm_free(loader);
}

// The context is stored as a plain pointer and passed to each call of the resolver, so it must
// stay valid for as long as the loader may look up files.
extern "C" DmResult DmLoader_addResolver(DmLoader* loader, DmLoaderResolverCallback resolve, void* context) {
  if (loader == nullptr || resolve == nullptr) return DmResult_INVALID_ARGUMENT;
  if (DmRecursiveMutex_lock(&loader->lock) != DmResult_SUCCESS) return DmResult_MUTEX_ERROR;
  DmResult result = DmResolverList_add(&loader->resolvers, DmResolver{resolve, context});
  DmRecursiveMutex_unlock(&loader->lock);
  return result;
}

// Two requests for the same name give two separate segments, each owned by its caller. The result
// is stored only at the very end, so every failure past the argument check leaves it null.
extern "C" DmResult DmLoader_getSegment(DmLoader* loader, const char* name, DmSegment** out) {
  if (loader == nullptr || name == nullptr || out == nullptr) return DmResult_INVALID_ARGUMENT;
  *out          = nullptr;
  size_t length = 0;
  void* block   = resolve(loader, name, &length);
  if (block == nullptr) {
    Dm_report(DmLogLevel_DEBUG, "DmLoader: Segment '%s' not found", name);
    return DmResult_NOT_FOUND;
  }
  DmSegment* segment = nullptr;
  DmResult result    = DmSegment_create(&segment);
  if (result != DmResult_SUCCESS) {
    // As in getCached, the block is still the loader's until a parser has been called.
    Dm_free(block);
    return result;
  }
  Dm_report(DmLogLevel_DEBUG, "DmLoader: Loading segment '%s'", name);
  result = DmSegment_parse(segment, block, length);
  if (result != DmResult_SUCCESS) {
    DmSegment_release(segment);
    return result;
  }
  if (loader->autodownload) {
    result = DmSegment_download(segment, loader);
    // A failed download fails the whole request, even though the segment itself was parsed, and
    // the segment is released.
    if (result != DmResult_SUCCESS) {
      Dm_report(DmLogLevel_ERROR, "DmLoader: Automatic download of segment '%s' failed", name);
      DmSegment_release(segment);
      return result;
    }
    Dm_report(DmLogLevel_INFO, "DmLoader: Automatic download of segment '%s' succeeded", name);
  }
  *out = segment;
  return DmResult_SUCCESS;
}

extern "C" DmResult DmLoader_getStyle(DmLoader* loader, const DmReference* reference, DmStyle** out) {
  // getCached tests for null as well, but the address of the cache is formed from the loader
  // before that call, so the test is needed here too.
  if (loader == nullptr) return DmResult_INVALID_ARGUMENT;
  return getCached(loader, &loader->style_cache, kStyleKind, reference, out);
}

extern "C" DmResult DmLoader_getDownloadableSound(DmLoader* loader, const DmReference* reference,
                                                  DmDls** out) {
  // Same early test as in DmLoader_getStyle, here for the address of the collection cache.
  if (loader == nullptr) return DmResult_INVALID_ARGUMENT;
  return getCached(loader, &loader->dls_cache, kDlsKind, reference, out);
}
