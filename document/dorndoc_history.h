// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// The history: 20 records, the pixels of each step in temporary files.
public:
// Records the step `name` (UTF-8) of `kind` for `layer` (-1: current) and commits it to snapshot A.
void PushUndo(std::string_view name, int kind, int layer);

// Until the history is built every push is recorded here.
struct PushedStep {
    std::string name;
    int kind;
    int layer;
};
std::vector<PushedStep> m_PushLog;
