// The Windows tools' command lines and output search: plain text, the same on every platform.
#include "platform/process_list.hpp"

#include "platform/ascii_case.hpp"

namespace velmora::platform {

std::vector<std::string> tasklist_arguments(std::string_view image_name) {
    return {"/FI", "imagename eq " + std::string(image_name)};
}

std::string taskkill_command_line(std::string_view image_name) {
    return "taskkill /im " + std::string(image_name) + " /f";
}

bool tasklist_lists_image(std::string_view output, std::string_view image_name) {
    return output.find(image_name) != std::string_view::npos ||
           output.find(ascii_lowercase(image_name)) != std::string_view::npos;
}

}  // namespace velmora::platform
