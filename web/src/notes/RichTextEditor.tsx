// A small rich-text editor over Markdown: a formatting toolbar, a link field, the text.
import type { Editor } from '@tiptap/core';
import { EditorContent, useEditor, useEditorState } from '@tiptap/react';
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { noteExtensions } from './extensions';
import { normalizeLinkAddress } from './linkAddress';
import './notes.css';

export interface RichTextEditorProps {
  initialContent?: string;
  label: string;
  disabled?: boolean;
  onChange?: (markdown: string, hasText: boolean) => void;
}

type Mark = 'bold' | 'italic' | 'strike' | 'heading' | 'bulletList' | 'orderedList' | 'blockquote';

interface Command {
  name: string;
  face: ReactNode;
  active: Mark;
  run: (editor: Editor) => void;
}

const COMMANDS: Command[] = [
  { name: 'Negrito', face: <b>B</b>, active: 'bold', run: (e) => e.chain().focus().toggleBold().run() },
  { name: 'Itálico', face: <i>I</i>, active: 'italic', run: (e) => e.chain().focus().toggleItalic().run() },
  { name: 'Tachado', face: <s>S</s>, active: 'strike', run: (e) => e.chain().focus().toggleStrike().run() },
  { name: 'Título', face: 'H2', active: 'heading', run: (e) => e.chain().focus().toggleHeading({ level: 2 }).run() },
  {
    name: 'Lista com marcadores',
    face: '•',
    active: 'bulletList',
    run: (e) => e.chain().focus().toggleBulletList().run(),
  },
  {
    name: 'Lista numerada',
    face: '1.',
    active: 'orderedList',
    run: (e) => e.chain().focus().toggleOrderedList().run(),
  },
  { name: 'Citação', face: '❝', active: 'blockquote', run: (e) => e.chain().focus().toggleBlockquote().run() },
];

const hasText = (editor: Editor) => editor.state.doc.textContent.trim().length > 0;

// Pressing a toolbar button must not take the focus (and the selection) away from the text.
const keepFocus = (event: MouseEvent) => event.preventDefault();

function ToolButton({
  label,
  pressed,
  disabled,
  onClick,
  children,
}: {
  label: string;
  pressed?: boolean;
  disabled: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="btn btn-small btn-ghost rich-text-command"
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      disabled={disabled}
      onMouseDown={keepFocus}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function RichTextEditor({ initialContent = '', label, disabled = false, onChange }: RichTextEditorProps) {
  const { t } = useLocale();
  const changeRef = useRef(onChange);
  changeRef.current = onChange;
  const [linkOpen, setLinkOpen] = useState(false);
  const [linkText, setLinkText] = useState('');
  const [invalid, setInvalid] = useState(false);

  // Created once: another text means another editor (callers key it).
  const editor = useEditor({
    extensions: noteExtensions(),
    content: initialContent,
    contentType: 'markdown',
    editable: !disabled,
    editorProps: {
      attributes: {
        class: 'rich-text-document',
        role: 'textbox',
        'aria-multiline': 'true',
        'aria-label': t(label),
      },
    },
    onUpdate: ({ editor: current }) => changeRef.current?.(current.getMarkdown(), hasText(current)),
  });

  const state = useEditorState({
    editor,
    selector: ({ editor: current }) => {
      if (!current) return null;
      return {
        active: Object.fromEntries(
          COMMANDS.map((command) => [
            command.active,
            command.active === 'heading' ? current.isActive('heading', { level: 2 }) : current.isActive(command.active),
          ]),
        ) as Record<Mark, boolean>,
        inLink: current.isActive('link'),
        canUndo: current.can().undo(),
        canRedo: current.can().redo(),
        editable: current.isEditable,
      };
    },
  });

  // The editing engine claims every Enter and Escape pressed in the text (it cancels their
  // default). Cmd/Ctrl+Enter and Escape belong to the dialog around the editor, so they are
  // handed on from the text's container, where the dialog reads them as from any other field.
  const input = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const root = input.current;
    if (!root) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      const submit = event.key === 'Enter' && (event.metaKey || event.ctrlKey) && !event.altKey && !event.shiftKey;
      if ((!submit && event.key !== 'Escape') || event.isComposing || event.target === root) return;
      event.stopPropagation();
      event.preventDefault();
      root.dispatchEvent(
        new globalThis.KeyboardEvent('keydown', {
          key: event.key,
          code: event.code,
          ctrlKey: event.ctrlKey,
          metaKey: event.metaKey,
          bubbles: true,
          cancelable: true,
        }),
      );
    };
    root.addEventListener('keydown', onKey, true);
    return () => root.removeEventListener('keydown', onKey, true);
  }, []);

  // The engine's own autofocus runs on a timer started while React renders; when the commit comes
  // later (a busy machine, a chunk just loaded), it focused text not yet in the page and the
  // dialog kept the focus on its first button. Focusing from an effect waits for the commit.
  useEffect(() => {
    if (editor && !editor.isDestroyed && editor.view.dom.isConnected) editor.commands.focus('end');
  }, [editor]);

  // Disabling makes the text read-only; enabling gives editing back.
  useEffect(() => {
    if (editor && editor.isEditable === disabled) editor.setEditable(!disabled, false);
  }, [editor, disabled]);

  const off = disabled || !editor || !state;

  const openLink = () => {
    if (!editor) return;
    if (linkOpen) {
      closeLink();
      return;
    }
    setLinkText((editor.getAttributes('link').href as string | undefined) ?? '');
    setInvalid(false);
    setLinkOpen(true);
  };

  // The address field is about to leave the page with the focus in it. The engine's focus()
  // waits for the next animation frame, and until then the focus is on the page's body, where
  // Cmd/Ctrl+Enter and Escape reach no dialog (a busy machine makes that frame late); so the
  // text takes the focus back at once.
  const closeLink = () => {
    if (editor && !editor.isDestroyed) editor.view.focus();
    setLinkOpen(false);
    setInvalid(false);
  };

  const applyLink = () => {
    if (!editor) return;
    const result = normalizeLinkAddress(linkText);
    if (result.kind === 'invalid') {
      setInvalid(true);
      return;
    }
    const chain = editor.chain().focus().extendMarkRange('link');
    if (result.kind === 'empty') {
      chain.unsetLink().run();
    } else if (editor.state.selection.empty && !editor.isActive('link')) {
      // Nothing selected: the address itself becomes the linked text.
      chain
        .insertContent({ type: 'text', text: linkText.trim(), marks: [{ type: 'link', attrs: { href: result.href } }] })
        .run();
    } else {
      chain.setLink({ href: result.href }).run();
    }
    closeLink();
  };

  const removeLink = () => {
    editor?.chain().focus().extendMarkRange('link').unsetLink().run();
    closeLink();
  };

  const onLinkKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    // Cmd/Ctrl+Enter is left to the dialog around the editor (it saves the note).
    if (event.key === 'Enter' && !event.metaKey && !event.ctrlKey) {
      event.preventDefault();
      applyLink();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      closeLink();
    }
  };

  return (
    <div className={disabled ? 'rich-text-editor is-disabled' : 'rich-text-editor'}>
      <div className="rich-text-toolbar" role="toolbar" aria-label={t('Formatação de texto')}>
        {COMMANDS.map((command) => (
          <ToolButton
            key={command.name}
            label={t(command.name)}
            pressed={Boolean(state?.active[command.active])}
            disabled={off}
            onClick={() => editor && command.run(editor)}
          >
            {command.face}
          </ToolButton>
        ))}
        <ToolButton label={t('Link')} pressed={Boolean(state?.inLink) || linkOpen} disabled={off} onClick={openLink}>
          link
        </ToolButton>
        <span className="rich-text-toolbar-spacer" />
        <ToolButton
          label={t('Desfazer')}
          disabled={off || !state?.canUndo}
          onClick={() => editor?.chain().focus().undo().run()}
        >
          ↶
        </ToolButton>
        <ToolButton
          label={t('Refazer')}
          disabled={off || !state?.canRedo}
          onClick={() => editor?.chain().focus().redo().run()}
        >
          ↷
        </ToolButton>
      </div>
      {linkOpen && (
        <div className="rich-text-link">
          <label className="field">
            <span className="field-label">{t('Endereço do link')}</span>
            <input
              className="input"
              placeholder="https://"
              autoFocus
              disabled={disabled}
              aria-invalid={invalid}
              value={linkText}
              onChange={(event) => {
                setLinkText(event.target.value);
                setInvalid(false);
              }}
              onKeyDown={onLinkKey}
            />
          </label>
          <button type="button" className="btn btn-small" disabled={disabled} onClick={applyLink}>
            {t('Aplicar')}
          </button>
          <button type="button" className="btn btn-small btn-ghost" disabled={disabled} onClick={removeLink}>
            {t('Remover link')}
          </button>
          {invalid && <p className="form-error">{t('Informe um link válido.')}</p>}
        </div>
      )}
      <div
        ref={input}
        className="markdown rich-text-input"
        onClick={(event) => {
          // A link in the text is for editing, not for following.
          if ((event.target as HTMLElement).closest('a')) event.preventDefault();
        }}
      >
        <EditorContent editor={editor} />
      </div>
    </div>
  );
}

export default RichTextEditor;
