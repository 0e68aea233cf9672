#pragma once

#include "game/gamesession.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace game_kit {

// A session that writes down, when it dies, its id and the name of the thread it died on.
class ProbeSession : public GameSession {
 public:
  struct Deaths {
    struct Death {
      int id;
      std::string thread;
    };
    void add(int id);
    std::vector<Death> list() const;

   private:
    mutable std::mutex sync;
    std::vector<Death> deaths;
  };

  ProbeSession(int id, std::shared_ptr<Deaths> deaths) : id(id), deaths(std::move(deaths)) {}
  ~ProbeSession() override;

  const int id;

 private:
  std::shared_ptr<Deaths> deaths;
};

// The id of a probe session, -1 for none.
int probeId(const GameSession* s);

}  // namespace game_kit
