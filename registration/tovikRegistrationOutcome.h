#ifndef TOVIKREGISTRATIONOUTCOME_H
#define TOVIKREGISTRATIONOUTCOME_H

#include <string>
#include <vector>

enum class tovikRegistrationStatus {
    Success, // every level ran; the matrices hold the best parameters found
    Cancelled, // the listener cancelled; the matrices hold the best parameters so far
    Failed // nothing usable: the matrices are the identity and must not be shown as a result
};

// What Registration::run reports to its caller.
struct tovikRegistrationOutcome {
    tovikRegistrationStatus status = tovikRegistrationStatus::Failed;
    // Failed: the reason, "<Class>::<operation> -> <reason>". Otherwise empty.
    std::string message;
    // Problems that did not stop the run (a report file that could not be
    // written), one text each.
    std::vector<std::string> warnings;
    // Largest metric value reached (the metric's own units; larger is better).
    double metricValue = 0.0;
    // Metric evaluations made over all levels.
    int evaluations = 0;

    bool succeeded() const { return status == tovikRegistrationStatus::Success; }
};

#endif
