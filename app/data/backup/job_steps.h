#pragma once

#include "data/db/database.h"

#include <QCoreApplication>
#include <QFuture>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace varnoke {

// One step of a long file job (a backup's copy into the chosen folder, a full export): it starts
// its work on a worker or the database and answers whether the job goes on; what it gathers it
// keeps in the run.
template <class Run> struct JobStep {
    const char* name;
    QFuture<bool> (*start)(const std::shared_ptr<Run>&);
};

// Runs the steps one after the other while each answers true, going on on the application's
// thread, which outlives every job. `ended` follows the last step, or one that answered false;
// `failed` the first failure a step lets through, and nothing runs after it.
template <class Run> class JobSteps {
public:
    using Ended = std::function<void(const std::shared_ptr<Run>&)>;
    using Failed = std::function<void(const std::shared_ptr<Run>&, std::exception_ptr)>;

    static void run(std::shared_ptr<Run> run, std::vector<JobStep<Run>> steps, Ended ended, Failed failed) {
        auto job = std::make_shared<const Job>(Job{std::move(steps), std::move(ended), std::move(failed)});
        next(std::move(run), job, 0);
    }

private:
    struct Job {
        std::vector<JobStep<Run>> steps;
        Ended ended;
        Failed failed;
    };

    static void next(std::shared_ptr<Run> run, std::shared_ptr<const Job> job, size_t at) {
        if (at == job->steps.size()) return job->ended(run);
        QFuture<bool> answer;
        try {
            answer = job->steps[at].start(run);
        } catch (...) {
            return job->failed(run, std::current_exception());
        }
        // A step whose work was dropped (its database closed) fails the job: a job always ends.
        whenDone(
            answer, QCoreApplication::instance(),
            [run, job, at](bool on) {
                if (!on) return job->ended(run);
                next(run, job, at + 1);
            },
            [run, job](std::exception_ptr e) { job->failed(run, e); });
    }
};

} // namespace varnoke
