// A signal that lands during Application::sleep, on the POSIX forms of the sleep; Windows has no
// signals that interrupt a wait.
#include <Vantor/system/application.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <pthread.h>
#include <time.h>

using namespace Vantor;

namespace {

std::atomic<int> interruptions{0};
void onInterrupt(int) {
  interruptions.fetch_add(1);
}

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

TEST(Application, SleepResumesAfterASignalInsteadOfSpinning) {
  struct sigaction sa  = {};
  struct sigaction old = {};
  sa.sa_handler        = &onInterrupt;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

  const pthread_t sleeper = pthread_self();
  std::atomic_bool done{false};
  std::thread poke([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!done.load()) pthread_kill(sleeper, SIGUSR1);
  });
  const auto t0     = std::chrono::steady_clock::now();
  const double cpu0 = threadCpuMs();
  Application::sleep(200);
  const double cpu = threadCpuMs() - cpu0;
  done.store(true);
  poke.join();
  sigaction(SIGUSR1, &old, nullptr);

  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
  EXPECT_EQ(interruptions.load(), 1);
  // Only the last 5 ms spin; a sleep that gave up at the signal would spin some 175 ms.
  EXPECT_LT(cpu, 100.0);
}

}  // namespace
