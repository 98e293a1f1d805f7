#pragma once
// The threads the program keeps at work at once, for all its pools (the
// look-ahead workers of directory mode, the codec's chunk helpers): one per
// core the machine runs at once, at most 8. More gain nothing: reading and
// writing the files, one thread at a time, is then the limit. A thread
// counts against the budget while it works, not while it waits.

namespace zorvik {

unsigned ThreadBudget();

// Threads of the budget not at work now: what a pool may add.
unsigned SpareThreads();

// Counts Threads against the budget for its lifetime.
class BudgetShare {
 public:
  explicit BudgetShare(unsigned Threads);
  ~BudgetShare();
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;

 private:
  unsigned threads_;
};

}  // namespace zorvik
