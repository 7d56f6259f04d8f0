// GL names that come back. emscripten's bindings hand out every object name
// from one counter that only grows, and each name table (GL.buffers,
// GL.vaos, ...) is an array filled up to the highest name given. The loop
// makes and deletes a vertex array and a buffer per draw, so on a page left
// open the tables and the counter would grow without end. Here a deleted
// name goes onto its table's free list and the next name for that table is
// taken from there, as a desktop driver may do: a table stays at its
// high-water mark.
//
// Only objects whose names GL frees at deletion are recycled: buffers,
// textures, vertex arrays, framebuffers, renderbuffers, queries, samplers,
// transform feedbacks and syncs. A deleted shader or program keeps its name
// while it is attached or in use, so those tables are left as they are.
//
// The bindings' own delete functions are kept under a new name and wrapped:
// a name that was live before the call and is gone after it is free. Both
// the gl* and the emscripten_gl* entries are wrapped (the GL table reached
// through SDL_GL_GetProcAddress calls the latter).
(function() {
  var lib = LibraryManager.library;

  // getNewId(table) as emscripten's, but a freed name of that table first.
  // (A name can be on the list twice when one call deleted it twice; the
  // check skips the copy once it is taken again.)
  lib['$GL'].getNewId = function(table) {
    var free = table.freeNames;
    while (free && free.length) {
      var name = free.pop();
      if (!table[name]) return name;
    }
    var ret = GL.counter++;
    for (var i = table.length; i < ret; i++) {
      table[i] = null;
    }
    return ret;
  };

  lib['$kelvoFreeName'] = function(table, name) {
    (table.freeNames || (table.freeNames = [])).push(name);
  };

  // (n, names) forms; glDeleteSync takes one name.
  var tables = {
    'glDeleteBuffers': 'buffers',
    'glDeleteTextures': 'textures',
    'glDeleteVertexArrays': 'vaos',
    'glDeleteVertexArraysOES': 'vaos',
    'glDeleteFramebuffers': 'framebuffers',
    'glDeleteRenderbuffers': 'renderbuffers',
    'glDeleteQueries': 'queries',
    'glDeleteQueriesEXT': 'queries',
    'glDeleteSamplers': 'samplers',
    'glDeleteTransformFeedbacks': 'transformFeedbacks',
  };

  function wrap(entry, body) {
    var kept = 'kelvo_bindings_' + entry;
    lib[kept] = lib[entry];
    ['__sig', '__proxy', '__postset'].forEach(function(suffix) {
      if (lib[entry + suffix] !== undefined) lib[kept + suffix] = lib[entry + suffix];
    });
    lib[kept + '__deps'] = (lib[entry + '__deps'] || []).slice(0);
    lib[entry + '__deps'] = ['$GL', '$kelvoFreeName', kept];
    delete lib[entry + '__postset'];
    // The library's functions are emitted from their source text.
    lib[entry] = eval('(' + body.replace(/KEPT/g, '_' + kept) + ')');
  }

  Object.keys(tables).forEach(function(gl) {
    ['', 'emscripten_'].forEach(function(prefix) {
      var entry = prefix + gl;
      if (typeof lib[entry] != 'function') return;
      wrap(entry, 'function(n, names) {\n' +
        '  var table = GL.' + tables[gl] + ';\n' +
        '  var live = [];\n' +
        '  for (var i = 0; i < n; i++) {\n' +
        '    var name = HEAP32[(names >> 2) + i];\n' +
        '    if (table[name]) live.push(name);\n' +
        '  }\n' +
        '  KEPT(n, names);\n' +
        '  for (var j = 0; j < live.length; j++) {\n' +
        '    if (!table[live[j]]) kelvoFreeName(table, live[j]);\n' +
        '  }\n' +
        '}');
    });
  });
  ['', 'emscripten_'].forEach(function(prefix) {
    var entry = prefix + 'glDeleteSync';
    if (typeof lib[entry] != 'function') return;
    wrap(entry, 'function(name) {\n' +
      '  var table = GL.syncs;\n' +
      '  var live = !!table[name];\n' +
      '  KEPT(name);\n' +
      '  if (live && !table[name]) kelvoFreeName(table, name);\n' +
      '}');
  });
})();
