# Lets the users of a library include its headers as "NAME/header.h" while
# seeing no other folder of the source tree: the library's include path is a
# folder of its own in the build tree, holding one link, NAME, to FOLDER.
# NAME is FOLDER's last part unless a third argument gives another, for a
# folder whose last part another library's headers already use.
function(rubricon_public_headers target folder)
  get_filename_component(name ${folder} NAME)
  if(ARGC GREATER 2)
    set(name ${ARGV2})
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
