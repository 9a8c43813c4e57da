// The module's side of the console in JavaScript: a message of the engine goes to the page's
// callback (onOutput for standard output, onError for standard error), or to the runtime's own
// print functions when the page gives none. Runs on the thread that owns the module, whichever
// thread wrote.
mergeInto(LibraryManager.library, {
  quelt_web_write__proxy: 'sync',
  quelt_web_write__sig: 'viii',
  quelt_web_write: function(stream, ptr, len) {
    var text = UTF8ToString(ptr, len);
    var callback = Module[stream == 2 ? 'onError' : 'onOutput'];
    if (callback) callback(text);
    else (stream == 2 ? err : out)(text.replace(/\n$/, ''));
  },
});
