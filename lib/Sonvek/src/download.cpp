// Downloading: fetching what a segment needs before it can play.
#include "loader.h"

#include "util/text.h"

namespace {

// The predefined collections are fetched by their well-known file, whatever the reference named.
void choosePredefinedCollection(DmInstrument* instrument) {
  const char* name = DmInt_text(instrument->reference.name);
  // The bits are tested in a fixed order and the first match wins; with none set the reference
  // keeps its own file. This has to run before the loader is asked, because the loader resolves
  // reference.file.
  if ((instrument->options & DmInstrument_GENERAL_MIDI) != 0) {
    instrument->reference.file = "gm.dls";
    Dm_report(DmLogLevel_INFO,
              "DmBand: Trying to download instrument '%s' from the general MIDI collection (gm.dls)", name);
  } else if ((instrument->options & DmInstrument_ROLAND_GS) != 0) {
    instrument->reference.file = "gs.dls";
    Dm_report(DmLogLevel_INFO,
              "DmBand: Trying to download instrument '%s' from the Roland GS collection (gs.dls)", name);
  } else if ((instrument->options & DmInstrument_YAMAHA_XG) != 0) {
    instrument->reference.file = "xg.dls";
    Dm_report(DmLogLevel_INFO,
              "DmBand: Trying to download instrument '%s' from the Yamaha XG collection (xg.dls)", name);
  }
}

}  // namespace

// Walks the messages in order and fetches what each band or style message needs, leaving the loop
// at the first failure. Other message types need nothing.
extern "C" DmResult DmSegment_download(DmSegment* segment, DmLoader* loader) {
  if (segment == nullptr || loader == nullptr) return DmResult_INVALID_ARGUMENT;
  if (segment->downloaded) {
    Dm_report(DmLogLevel_INFO, "DmSegment: Skipping download of segment %s: Already downloaded",
              DmInt_text(segment->info.unam));
    return DmResult_SUCCESS;
  }
  DmResult result = DmResult_SUCCESS;
  for (uint64_t i = 0; i < segment->messages.length && result == DmResult_SUCCESS; ++i) {
    DmMessage* message = &segment->messages.data[i];
    if (message->type == DmMessage_BAND) {
      result = DmBand_download(message->band.band, loader);
    } else if (message->type == DmMessage_STYLE) {
      DmStyle* style = nullptr;
      result         = DmLoader_getStyle(loader, &message->style.reference, &style);
      if (result != DmResult_SUCCESS) break;
      // DmLoader_getStyle hands over a reference of its own, so the message drops the style it
      // held and keeps the new one without another retain. The swap comes after the success check,
      // so a failed fetch leaves the old style in place.
      DmStyle_release(message->style.style);
      message->style.style = style;
      result               = DmStyle_download(style, loader);
    }
  }
  segment->downloaded = true;
  return result;
}

// Downloads the bands in order and passes the first failure on, leaving later bands untouched. The
// style may come from the loader's cache and be shared, so its bands can already have their
// instruments; DmBand_download skips those.
extern "C" DmResult DmStyle_download(DmStyle* style, DmLoader* loader) {
  if (style == nullptr || loader == nullptr) return DmResult_INVALID_ARGUMENT;
  for (uint64_t i = 0; i < style->bands.length; ++i) {
    DmResult result = DmBand_download(style->bands.data[i], loader);
    if (result != DmResult_SUCCESS) return result;
  }
  return DmResult_SUCCESS;
}

extern "C" DmResult DmBand_download(DmBand* band, DmLoader* loader) {
  if (band == nullptr || loader == nullptr) return DmResult_INVALID_ARGUMENT;
  const char* bandName = DmInt_text(band->info.unam);
  Dm_report(DmLogLevel_INFO, "DmBand: Downloading instruments for band '%s'", bandName);
  DmResult result = DmResult_SUCCESS;
  for (uint64_t i = 0; i < band->instruments_len; ++i) {
    DmInstrument* instrument = &band->instruments[i];
    // An instrument that already has its collection is left alone, so a repeated call fetches only
    // what is still absent.
    if (instrument->dls != nullptr) continue;
    // Either bit is enough. An instrument with neither is passed over, and that does not change
    // the result.
    if ((instrument->options & (DmInstrument_VALID_PATCH | DmInstrument_VALID_BANKSELECT)) == 0) {
      Dm_report(DmLogLevel_DEBUG, "DmBand: Not downloading instrument '%s' without valid patch",
                DmInt_text(instrument->reference.name));
      continue;
    }
    choosePredefinedCollection(instrument);
    // Success stores a retained collection in the instrument. On failure the loader leaves the
    // pointer null, so a later call for this band tries again.
    result = DmLoader_getDownloadableSound(loader, &instrument->reference, &instrument->dls);
    if (result != DmResult_SUCCESS) continue;
    // The lookup result is used only for the debug message; what the download keeps is the
    // collection itself.
    DmDlsInstrument* found = DmInstrument_getDlsInstrument(instrument);
    if (found != nullptr)
      Dm_report(DmLogLevel_DEBUG, "DmBand: DLS instrument '%s' assigned to channel %d for band '%s'",
                DmInt_text(found->info.inam), int(instrument->channel), bandName);
  }
  return result;
}
