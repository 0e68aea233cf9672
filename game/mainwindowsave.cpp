/*
 * Turns the window's requests to start, load or save a game into jobs for the loading thread. Each
 * handler copies its arguments into a session factory, which takes the running session and returns
 * the next one. The new-game and load jobs drop the old session and build another, while the save
 * job writes the running one and hands it back. All GPU work for a save happens in the handler
 * before the job starts, so the job itself only receives finished pixels.
 */
#include "mainwindow.h"

#include "game/gamesession.h"
#include "game/saveslotwriter.h"
#include "game/serialize.h"
#include "graphics/shaders.h"
#include "morrak.h"
#include "world/world.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/io/rfile.h>

#include <string>

namespace {

// Copies of what the jobs need: they run on the loading thread after the handler returned.
Morrak::SessionFactory newGameFactory(std::string slot) {
  return [slot = std::move(slot)](std::unique_ptr<GameSession>&& running) -> std::unique_ptr<GameSession> {
    // Frees the old session before the new one is built, so the two never occupy memory together.
    running.reset();
    return std::make_unique<GameSession>(slot);
  };
}

Morrak::SessionFactory loadFactory(std::string slot) {
  return [slot = std::move(slot)](std::unique_ptr<GameSession>&& running) -> std::unique_ptr<GameSession> {
    running.reset();
    // The file must outlive the reader over it; both locals last until the session's constructor
    // has returned.
    Vantor::RFile file(slot);
    Serialize reader(file);
    return std::make_unique<GameSession>(reader);
  };
}

}  // namespace

// The strings and the pixmap move into the job, but `calls` is held by reference and must
// therefore outlive the run on the loading thread.
Morrak::SessionFactory MainWindow::saveFactory(std::string slot, std::string name, Vantor::Pixmap preview,
                                               SaveFileCalls& calls) {
  return [slot = std::move(slot), name = std::move(name), preview = std::move(preview),
          &calls](std::unique_ptr<GameSession>&& running) -> std::unique_ptr<GameSession> {
    // Without a session there is nothing to write, so this returns before the slot writer is
    // created.
    if (running == nullptr) return nullptr;
    // The old save stays in place until the new one is complete on disk: writing straight into
    // the slot would destroy it whenever the save failed halfway.
    SaveSlotWriter out(slot, calls);
    Serialize writer(out.device());
    running->save(writer, name, preview);
    writer.finish();
    // Commit comes last: an exception from save or finish leaves the function before this point,
    // so the new file never replaces the old save.
    out.commit();
    // The same session goes back to the caller, so play continues where it was.
    return std::move(running);
  };
}

void MainWindow::startGame(std::string_view slot) {
  Morrak& game = *Morrak::inst();
  // The session is dropped here only while no run is going; the factory resets whatever session it
  // is handed in either case.
  if (game.checkLoading() == Morrak::Idle) game.setGame(nullptr);
  game.startLoad("LOADING.TGA", newGameFactory(std::string(slot)));
  background = Vantor::Texture2d();
  update();
}

void MainWindow::loadGame(std::string_view slot) {
  Morrak& game = *Morrak::inst();
  if (game.checkLoading() == Morrak::Idle) game.setGame(nullptr);
  // A loaded save plays as a normal game, even if the program was started in benchmark mode.
  game.setBenchmarkMode(Morrak::Benchmark::None);
  game.startLoad("LOADING.TGA", loadFactory(std::string(slot)));
  background = Vantor::Texture2d();
  update();
}

void MainWindow::saveGame(std::string_view slot, std::string_view name) {
  Morrak& game = *Morrak::inst();
  if (dialogs.isActive()) return;
  // No save is taken while the world has a current `currentCs()`, just as none is taken during a
  // dialogue.
  if (World* wrld = game.world(); wrld != nullptr && wrld->currentCs() != nullptr) return;

  const Vantor::Attachment picture = renderer.screenshoot(cmdId);
  const Vantor::Size target        = previewSize(uint32_t(picture.w()), uint32_t(picture.h()));
  Vantor::Pixmap preview;
  // A zero width from previewSize() means the screenshot is kept at its own size.
  if (target.w > 0) {
    const Vantor::Attachment small = downscale(device, picture, target);
    preview                        = device.readPixels(small);
  } else {
    preview = device.readPixels(picture);
  }
  // The banner uses the full-size picture, not the reduced preview.
  Vantor::Texture2d banner = device.texture(device.readPixels(picture), false);
  game.startSave(std::move(banner), saveFactory(std::string(slot), std::string(name), std::move(preview),
                                                SaveFileCalls::host()));
  update();
}

void MainWindow::setGameImpl(std::unique_ptr<GameSession>&& w) {
  Morrak::inst()->setGame(std::move(w));
}

// Fits the picture to a width of 800 and keeps its proportions: 1920x1080 gives 1080 * 800 / 1920
// = 450, so 800x450. A size of 0x0 means "do not scale" and covers widths up to 800 and pictures
// so flat that the height rounds down to 0, such as 10000x5.
Vantor::Size MainWindow::previewSize(uint32_t w, uint32_t h) {
  if (w == 0) return Vantor::Size(0, 0);
  // The product is formed in 64 bits because a large height times 800 could overflow 32.
  const uint64_t sh = uint64_t(h) * 800u / w;
  if (sh > 0 && w > 800 && sh < h) return Vantor::Size(800, int(sh));
  return Vantor::Size(0, 0);
}

Vantor::Attachment MainWindow::downscale(Vantor::Device& device, const Vantor::Attachment& pic,
                                         Vantor::Size target) {
  // Capturing `pic` by reference is fine because implDownscale() calls the binding function before
  // it returns and does not keep it.
  return implDownscale(
      device, [&pic](auto& enc) { enc.setBinding(0, pic, Vantor::Sampler::nearest()); }, target);
}

Vantor::Attachment MainWindow::downscale(Vantor::Device& device, const Vantor::Texture2d& pic,
                                         Vantor::Size target) {
  return implDownscale(
      device, [&pic](auto& enc) { enc.setBinding(0, pic, Vantor::Sampler::nearest()); }, target);
}

Vantor::Attachment MainWindow::implDownscale(
    Vantor::Device& device, const std::function<void(Vantor::Encoder<Vantor::CommandBuffer>&)>& bind,
    Vantor::Size target) {
  auto out = device.attachment(Vantor::TextureFormat::RGBA8, uint32_t(target.w), uint32_t(target.h), false);
  auto cmd = device.commandBuffer();
  {
    // The inner scope destroys the encoder, and so ends the recording, before the command buffer
    // is submitted.
    auto enc = cmd.startEncoding(device);
    enc.setDebugMarker("Downscale screenhoot");
    enc.setFramebuffer({{out, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}});
    const int32_t size[2] = {target.w, target.h};
    enc.setPushData(size, sizeof(size));
    bind(enc);
    enc.setPipeline(Shaders::inst().downscale);
    // Three vertices are drawn without a vertex buffer, so the shader has to derive their
    // positions from the vertex index.
    enc.draw(nullptr, 0, 3, 0, 1);
  }
  // Waiting here lets the caller read the pixels at once and keeps the command buffer alive until
  // the GPU is done with it.
  device.submit(cmd).wait();
  return out;
}
